// A replacement's steps on a POSIX host, through the system call table.
#include <cerrno>

#include "files/posix_calls.h"
#include "files/posix_io.h"
#include "files/replacement.h"
#include "files/replacement_platform.h"

namespace quorix {

const char* FolderSeparators() { return "/"; }

// Gives 0 or the errno of the failed call, read straight after it, before another call can change
// it.
int SystemRename(const std::string& from, const std::string& to) {
  return g_posix_calls.rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FlushReplacement(int fd) { return FlushToDisk(fd); }

int CloseReplacement(int fd) { return CloseFile(fd); }

void RemoveTemporary(const std::string& temporary_path) { (void)g_posix_calls.unlink(temporary_path.c_str()); }

// Closes the descriptor first, then removes the name. Both results are dropped, so the caller
// learns of neither failure.
void AbandonReplacement(int fd, const std::string& temporary_path) {
  (void)CloseFile(fd);
  RemoveTemporary(temporary_path);
}

void SyncFolder(const std::string& folder) {
  const int fd = OpenFile(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is passed over: the rename has been done, and nothing is
  // reported.
  if (fd < 0) return;
  (void)FlushToDisk(fd);
  (void)CloseFile(fd);
}

}  // namespace quorix
