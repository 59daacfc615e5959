// Bounded whole-file reads and crash-safe whole-file writes for the tools. A write
// goes to a temporary file in the target's directory, is flushed to the disk
// and then renamed over the target, so the target holds either its old or
// its new contents, never a part of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "files/replacement.h"
#include "settings/settings_record.h"
#include "text/status.h"

namespace quorix::tools {

// The most of a file a tool reads, and what the refusal calls such a file.
struct ReadLimit {
  std::uint64_t max_bytes = 0;
  std::string_view what;  // ends "the file has N bytes, more than the M bytes ..."
};

// The largest bulletin of the huge sample BBS is 112 MB (WHOCALLD.BBS); a
// bulletin may have nearly ten times that.
inline constexpr ReadLimit kBulletinLimit{std::uint64_t{1} << 30, "(1 GiB) a bulletin may have"};
// No settings file quorix writes is longer than one with all 255 node records.
inline constexpr ReadLimit kSettingsFileLimit{kFullSettingsFileSize, "a settings file with all 255 node records has"};
// `show` prints a full settings file in some 140 KB.
inline constexpr ReadLimit kTomlLimit{std::uint64_t{16} << 20, "(16 MiB) a settings description may have"};

// Reads a regular file whole, in bounded steps. It is opened without waiting,
// so a FIFO, device or socket is refused (error 5, saying what it is) instead
// of blocking or streaming without end; so is a file longer than the limit
// (error 5, with both sizes).
Result<std::vector<std::byte>> ReadRegularFile(const std::string& path, const ReadLimit& limit);

// "a FIFO", "a character device", ...: the words for a file that is not a regular one.
DosError NotARegularFile(const std::string& path, std::string_view kind);
DosError LongerThanTheLimit(const std::string& path, std::uint64_t size, const ReadLimit& limit);

enum class Replace { kRefuse, kAllow };

// The one way the tools write a file: the bytes go to a temporary file beside
// the target, written in as many pieces as the caller likes; Commit puts it
// in place as a bulletin is put (files/replacement.h). A writer destroyed without
// a successful Commit removes its temporary file and leaves the target alone.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  // With kRefuse an existing file is left alone and Open fails with error 5
  // (access denied) naming it.
  Status Open(const std::string& path, Replace replace, const RenameStep& rename = SystemRename);
  Status Write(std::span<const std::byte> bytes);
  Status Write(std::string_view bytes);
  Status Commit();

 private:
  void Discard();

  std::string path_;
  std::string temp_;
  RenameStep rename_;
  int fd_ = -1;
};

// Writes `bytes` to `path` atomically through an AtomicFileWriter.
Status WriteFileAtomically(const std::string& path, std::span<const std::byte> bytes,
                           Replace replace, const RenameStep& rename = SystemRename);

enum class LockMode {
  kExclusive,  // to replace the file: no run and no other tool may hold it
  kShared,     // to read it: only a run's exclusive lock keeps it out
};

// Takes the lock that a quorix run holds on its settings file for as long as
// it runs, so that a tool does not replace the file under a run (whose node
// records would then go to the old, unlinked file), nor read it half written.
// Error 32 while a run holds it; a file system without locks gives a lock that
// holds nothing. The lock is on the file at the path once it is taken: a file
// renamed over the path meanwhile is locked in its turn, and one that keeps
// being replaced is error 32. On Windows, where no open file can be moved
// over, it only checks that no run holds it.
Result<std::unique_ptr<FileLock>> LockAgainstRuns(const std::string& path, LockMode mode = LockMode::kExclusive);

// How often a lock is taken again when the file it locked was replaced.
inline constexpr int kLockTries = 5;

// Creates a directory and the missing ones above it.
Status MakeDirectories(const std::string& path);

}  // namespace quorix::tools
