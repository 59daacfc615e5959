// How a file written under a temporary name takes its target's place, for
// the bulletins and the tools alike: its bytes are flushed to the disk, it is
// closed and renamed over the target, and the folder is synced so that the
// rename lasts as well. The target holds its old contents or its new ones,
// never a part of them.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace quorix {

// The rename step, replaceable so that a caller can do more around it (or a
// test make it fail). Gives 0 or the error number.
using RenameStep = std::function<int(const std::string& from, const std::string& to)>;
int SystemRename(const std::string& from, const std::string& to);

enum class ReplacementStep { kFlush, kClose, kRename };
// The step that failed and its error number (errno; on Windows the system's
// error code for the flush).
struct ReplacementFailure {
  ReplacementStep step;
  int error_number;
};

// The folders whose entries replacements changed. Each is synced once, when
// SyncAll is called or the object goes, however many files were renamed in it.
class FolderSyncs {
 public:
  FolderSyncs() = default;
  FolderSyncs(const FolderSyncs&) = delete;
  FolderSyncs& operator=(const FolderSyncs&) = delete;
  ~FolderSyncs() { SyncAll(); }

  void Note(const std::string& folder);
  void SyncAll();

 private:
  std::mutex mutex_;
  std::set<std::string> folders_;
};

// The folder that holds `path` ("." for a bare name).
std::string FolderOf(const std::string& path);

// The first step: flushes the file's bytes to the disk. 0 or the error number.
int FlushReplacement(int fd);

// The order of the steps, for any kind of open file: `steps` gives
// FlushBytes(), CloseFile() and RenameOverTarget() (each 0 or an error
// number), Abandon() (close and remove the temporary file, after a failed
// flush), RemoveTemporary() and Folder() (the target's). With no `folders`, the platform's rename lasts
// by itself and there is no folder to sync.
template <typename Steps>
std::optional<ReplacementFailure> PutInPlace(Steps& steps, FolderSyncs* folders) {
  if (const int error = steps.CloseFile(); error != 0) {
    steps.RemoveTemporary();
    return ReplacementFailure{ReplacementStep::kClose, error};
  }
  if (const int error = steps.RenameOverTarget(); error != 0) {
    steps.RemoveTemporary();
    return ReplacementFailure{ReplacementStep::kRename, error};
  }
  if (folders != nullptr) folders->Note(steps.Folder());
  return std::nullopt;
}

template <typename Steps>
std::optional<ReplacementFailure> Replace(Steps& steps, FolderSyncs* folders) {
  if (const int error = steps.FlushBytes(); error != 0) {
    steps.Abandon();
    return ReplacementFailure{ReplacementStep::kFlush, error};
  }
  return PutInPlace(steps, folders);
}

// The steps after the flush: closes `fd`, renames `temporary_path` over
// `target_path` through `rename` and notes the folder in `folders`. After a
// failure the temporary file is gone and the target as it was.
std::optional<ReplacementFailure> PutReplacementInPlace(int fd, const std::string& temporary_path,
                                                        const std::string& target_path, const RenameStep& rename,
                                                        FolderSyncs& folders);

// The whole sequence on the calling thread. After a failure the descriptor is
// closed and the temporary file gone.
std::optional<ReplacementFailure> CommitReplacement(int fd, const std::string& temporary_path,
                                                    const std::string& target_path, const RenameStep& rename,
                                                    FolderSyncs& folders);

}  // namespace quorix
