// DOS-style file services. Paths are DOS paths as the host's files and the
// settings store them ("C:\BBS\makewild.dat"); the implementation maps them to
// the host file system. Every operation returns its DOS error as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/packed_datetime.h"
#include "text/status.h"

namespace quorix {

// The DOS open-mode byte: access in bits 0-2, sharing in bits 4-6.
namespace open_mode {
inline constexpr std::uint8_t kReadOnlyDenyNone = 0x40;
inline constexpr std::uint8_t kReadWriteCompatibility = 0x02;
inline constexpr std::uint8_t kReadWriteDenyNone = 0x42;
}  // namespace open_mode

enum class Access { kRead, kWrite, kReadWrite };

// The access that an open-mode byte asks for (sharing needs no emulation).
Access AccessOfOpenMode(std::uint8_t mode);

class File {
 public:
  virtual ~File() = default;

  // Reads up to buffer.size() bytes; fewer only at the end of the file.
  virtual Result<std::size_t> Read(std::span<std::byte> buffer) = 0;
  // Whether ReadAt may be called from several threads at once (on a file no
  // thread reads or writes otherwise meanwhile), so that workers can read
  // the parts of one file side by side.
  virtual bool ReadsAtOffsets() const { return false; }
  // Reads up to buffer.size() bytes from `offset` without moving the file's
  // position; fewer only at the end of the file. Only where ReadsAtOffsets().
  virtual Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::byte> buffer);
  virtual Status Write(std::span<const std::byte> bytes) = 0;
  virtual Status Seek(std::uint64_t offset) = 0;
  virtual Result<std::uint64_t> Size() = 0;
  // The file's date and time stamp, local time, as a packed date-time.
  virtual Result<PackedDateTime> TimeStamp() = 0;
  virtual Status Close() = 0;

  // The path as the program named it, for messages.
  const std::string& name() const { return name_; }

 protected:
  explicit File(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
};

// An advisory lock held for as long as the object lives.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// The operation word of a lock that another process holds (error 32).
inline constexpr std::string_view kLockingOperation = "locking";

// Reads exactly buffer.size() bytes; a short read is error 100.
Status ReadExact(File& file, std::span<std::byte> buffer);
Status WriteText(File& file, std::string_view text);

class HeldEffects;
class StagedChanges;
class CommitSteps;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // From now on a bulletin made by CreateWhole is flushed to the disk after
  // its Close, on another thread, and takes its place when that has ended;
  // the file system holds its own effects behind it in `effects` (records
  // written in place), and waits for them before it reads what they touch.
  // Only the calling thread holds and waits: a file read on another thread
  // (a worker's) must be one the run does not write meanwhile.
  // A file system that does not override it flushes in Close, as before.
  virtual void HoldEffectsIn(HeldEffects* /*effects*/) {}

  // From now on (until called with none) a file made by CreateWhole does not
  // take its place when closed: it is flushed under its temporary name and
  // noted in `staged`, for the run's commit; one that is written in place is
  // noted to be written then. A file system without commit_steps() ignores it.
  virtual void StageReplacementsIn(StagedChanges* /*staged*/) {}
  // The steps of a commit on these files (files/staged_changes.h); none where
  // the file system cannot keep a run's changes aside, and the run writes as
  // it goes.
  virtual CommitSteps* commit_steps() { return nullptr; }
  // The name the commit steps know a file by: its host path, or, on a file
  // system without host paths, the DOS path upper-cased.
  virtual std::string CommitNameOf(std::string_view dos_path);

  // Opens an existing file. An unknown directory on the way is 3, a missing
  // file 2.
  virtual Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access access) = 0;
  // Creates a file, replacing one of that name (letter case ignored).
  virtual Result<std::unique_ptr<File>> Create(std::string_view dos_path) = 0;
  // Creates a file that replaces the one at the path only as a whole: it is
  // written aside, and Close puts it in place; a file destroyed unclosed (or
  // whose Close fails) leaves the path as it was. Where the path cannot be
  // replaced that way (a device, a link, a folder that takes no new file) the
  // file is written in place as Create does.
  // A file system that does not override it writes in place (the POSIX side
  // renames over the path, Windows moves with MoveFileExW).
  virtual Result<std::unique_ptr<File>> CreateWhole(std::string_view dos_path) { return Create(dos_path); }
  // Takes an exclusive advisory lock on an existing file without waiting.
  // Held by another run it is error 32 with the operation kLockingOperation.
  // A file system that does not override it takes no lock (the POSIX side
  // uses flock, which closing other descriptors of the file leaves alone;
  // Windows holds LockFileEx on a byte beyond the end of the file, so reads
  // and writes of the records are not blocked).
  virtual Result<std::unique_ptr<FileLock>> LockFile(std::string_view dos_path);
  // Searches the directory for the path's last component, letter case ignored,
  // "*" and "?" matched as DOS wildcards (MatchesDosWildcards); any kind of
  // entry matches. Gives the entry's name as stored, or nothing.
  virtual Result<std::optional<std::string>> Search(std::string_view dos_path) = 0;
  virtual Status Delete(std::string_view dos_path) = 0;
  // Makes the directory the path names when it is missing; its parent must
  // exist. One already there is no error. A file system that does not
  // override it makes none (error 5).
  virtual Status MakeDirectory(std::string_view dos_path);
  // The host's name for a DOS path, for messages and the log: an absolute
  // host path, its last component as stored when it exists. An unmapped
  // drive or a missing directory on the way is an error that says which. A
  // file system without host paths (one in memory) gives an empty path.
  virtual Result<std::string> HostPathOf(std::string_view) { return std::string(); }

  // The process-wide record-file open mode (40h at the start of a run).
  std::uint8_t record_open_mode() const { return record_open_mode_; }
  void set_record_open_mode(std::uint8_t mode) { record_open_mode_ = mode; }

  // Opens a file as records or bytes under the record-file open mode.
  Result<std::unique_ptr<File>> OpenRecordFile(std::string_view dos_path) {
    return Open(dos_path, AccessOfOpenMode(record_open_mode_));
  }
  // Opens one of the host's files. The program never writes them, so they are
  // opened read-only whatever the open mode says; read-only BBS directories work.
  Result<std::unique_ptr<File>> OpenHostFile(std::string_view dos_path) {
    return Open(dos_path, Access::kRead);
  }

 private:
  std::uint8_t record_open_mode_ = open_mode::kReadOnlyDenyNone;
};

// Restores the record-file open mode when a scope ends, whichever way it ends.
class ScopedOpenMode {
 public:
  ScopedOpenMode(FileSystem& files, std::uint8_t mode)
      : files_(files), previous_(files.record_open_mode()) {
    files_.set_record_open_mode(mode);
  }
  ~ScopedOpenMode() { files_.set_record_open_mode(previous_); }
  ScopedOpenMode(const ScopedOpenMode&) = delete;
  ScopedOpenMode& operator=(const ScopedOpenMode&) = delete;

 private:
  FileSystem& files_;
  std::uint8_t previous_;
};

}  // namespace quorix
