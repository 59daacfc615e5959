// The order of a replacement's steps, the same on every platform.
#include "files/replacement.h"

#include "files/replacement_platform.h"

#include <utility>

namespace quorix {

void FolderSyncs::Note(const std::string& folder) {
  const std::lock_guard<std::mutex> lock(mutex_);
  folders_.insert(folder);
}

std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of(FolderSeparators());
  if (cut == std::string::npos) return ".";
  if (cut == 0) return path.substr(0, 1);
  return path.substr(0, cut);
}

std::optional<ReplacementFailure> CommitReplacement(int fd, const std::string& temporary_path,
                                                    const std::string& target_path, const RenameStep& rename,
                                                    FolderSyncs& folders) {
  if (const int error = FlushReplacement(fd); error != 0) {
    AbandonReplacement(fd, temporary_path);
    return ReplacementFailure{ReplacementStep::kFlush, error};
  }
  return PutReplacementInPlace(fd, temporary_path, target_path, rename, folders);
}

std::optional<ReplacementFailure> PutReplacementInPlace(int fd, const std::string& temporary_path,
                                                        const std::string& target_path, const RenameStep& rename,
                                                        FolderSyncs& folders) {
  if (const int error = CloseReplacement(fd); error != 0) {
    RemoveTemporary(temporary_path);
    return ReplacementFailure{ReplacementStep::kClose, error};
  }
  if (const int error = rename(temporary_path, target_path); error != 0) {
    RemoveTemporary(temporary_path);
    return ReplacementFailure{ReplacementStep::kRename, error};
  }
  folders.Note(FolderOf(target_path));
  return std::nullopt;
}

void FolderSyncs::SyncAll() {
  std::set<std::string> folders;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    folders.swap(folders_);
  }
  for (const std::string& folder : folders) SyncFolder(folder);
}

}  // namespace quorix
