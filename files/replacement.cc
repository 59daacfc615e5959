// The order of a replacement's steps, the same on every platform.
#include "files/replacement.h"

#include "files/replacement_platform.h"

#include <utility>

namespace quorix {

// The set keeps one entry per folder however often it is noted; the lock lets threads note folders
// at the same time.
void FolderSyncs::Note(const std::string& folder) {
  const std::lock_guard<std::mutex> lock(mutex_);
  folders_.insert(folder);
}

std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of(FolderSeparators());
  if (cut == std::string::npos) return ".";
  // For "/name" the cut is at 0 and would leave an empty string, so the separator itself is kept.
  // "a/b/name" gives "a/b".
  if (cut == 0) return path.substr(0, 1);
  return path.substr(0, cut);
}

namespace {

// A replacement kept as a descriptor, the tools' and the POSIX bulletins'.
struct DescriptorSteps {
  int FlushBytes() const { return FlushReplacement(fd); }
  int CloseFile() const { return CloseReplacement(fd); }
  int RenameOverTarget() const { return rename(temporary_path, target_path); }
  void Abandon() const { AbandonReplacement(fd, temporary_path); }
  // Without the qualifier the name would find this member, not the platform's function.
  void RemoveTemporary() const { quorix::RemoveTemporary(temporary_path); }
  std::string Folder() const { return FolderOf(target_path); }

  int fd;
  // References, so the steps must not outlive the call whose arguments they name.
  const std::string& temporary_path;
  const std::string& target_path;
  const RenameStep& rename;
};

}  // namespace

std::optional<ReplacementFailure> CommitReplacement(int fd, const std::string& temporary_path,
                                                    const std::string& target_path, const RenameStep& rename,
                                                    FolderSyncs& folders) {
  DescriptorSteps steps{fd, temporary_path, target_path, rename};
  return Replace(steps, &folders);
}

std::optional<ReplacementFailure> PutReplacementInPlace(int fd, const std::string& temporary_path,
                                                        const std::string& target_path, const RenameStep& rename,
                                                        FolderSyncs& folders) {
  // Nothing is flushed on this path: the caller has to have done it before, or the rename could
  // last without the bytes.
  DescriptorSteps steps{fd, temporary_path, target_path, rename};
  return PutInPlace(steps, &folders);
}

void FolderSyncs::SyncAll() {
  std::set<std::string> folders;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Taken out under the lock and synced after it, so a slow disk does not hold up Note. A second
    // call finds only folders noted since.
    folders.swap(folders_);
  }
  for (const std::string& folder : folders) SyncFolder(folder);
}

}  // namespace quorix
