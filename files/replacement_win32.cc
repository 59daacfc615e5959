// A replacement's steps on Windows, for a file kept as a C run-time
// descriptor. A rename with MOVEFILE_WRITE_THROUGH lasts once it returns:
// there is no folder to sync.
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "files/replacement.h"
#include "files/replacement_platform.h"
#include "files/win32_file_system.h"

namespace quorix {

const char* FolderSeparators() { return "\\/:"; }

int SystemRename(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  switch (DosErrorOfWin32Error(::GetLastError())) {
    case kFileNotFound: return ENOENT;
    case kPathNotFound: return ENOTDIR;
    case kAccessDenied: return EACCES;
    default: return EIO;
  }
}

int FlushReplacement(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return ::FlushFileBuffers(handle) ? 0 : static_cast<int>(::GetLastError());
}

int CloseReplacement(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

void RemoveTemporary(const std::string& temporary_path) { (void)::DeleteFileA(temporary_path.c_str()); }

void AbandonReplacement(int fd, const std::string& temporary_path) {
  (void)::_close(fd);
  RemoveTemporary(temporary_path);
}

void SyncFolder(const std::string&) {}

}  // namespace quorix
