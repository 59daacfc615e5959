// Whole-file reads and crash-safe whole-file writes for the tools. A write
// goes to a temporary file in the target's directory, is flushed to the disk
// and then renamed over the target, so the target holds either its old or
// its new contents, never a part of them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "files/replacement.h"
#include "text/status.h"

namespace quorix::tools {

Result<std::vector<std::byte>> ReadWholeFile(const std::string& path);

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

// Takes the lock that a quorix run holds on its settings file for as long as
// it runs, so that a tool does not replace the file under a run (whose node
// records would then go to the old, unlinked file). Error 32 while a run holds
// it; a file system without locks gives a lock that holds nothing. On Windows,
// where no open file can be moved over, it only checks that no run holds it.
Result<std::unique_ptr<FileLock>> LockAgainstRuns(const std::string& path);

// Creates a directory and the missing ones above it.
Status MakeDirectories(const std::string& path);

}  // namespace quorix::tools
