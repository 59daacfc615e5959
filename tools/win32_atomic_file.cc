// The Windows side of the tools' whole-file reads and writes. A write goes to
// a temporary file beside the target, is flushed to the disk and then moved
// over the target in one step (MoveFileEx replaces it).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/replacement.h"
#include "files/win32_file_system.h"
#include "tools/atomic_file.h"

namespace quorix::tools {

namespace {

DosError LastError(int code_if_io, const char* operation, const std::string& path) {
  const DWORD error = ::GetLastError();
  const int mapped = DosErrorOfWin32Error(error);
  const bool names_the_file = mapped == kFileNotFound || mapped == kPathNotFound || mapped == kAccessDenied ||
                              mapped == kTooManyOpenFiles;
  return MakeDosError(names_the_file ? mapped : code_if_io, operation, path,
                      std::system_category().message(static_cast<int>(error)));
}

std::string DirectoryOf(const std::string& path) {
  const auto cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) return ".";
  if (path[cut] == ':') return path.substr(0, cut + 1);
  if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

// The DOS error of an errno that a rename step gives back.
int DosErrorOfRenameErrno(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kAccessDenied;
    default: return kDiskWriteError;
  }
}

}  // namespace

namespace {

class NoFileLock final : public FileLock {};

}  // namespace

// A file with a handle open cannot be moved over, so the lock is taken only to
// see that no run holds it and let go at once: a run that opens the file
// afterwards keeps the move from replacing it (error 5), and one that comes
// after the move reads the new file.
Result<std::unique_ptr<FileLock>> LockAgainstRuns(const std::string& path) {
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError(kReadBeyondEnd, "opening", path);
  // The byte far beyond the end that a run locks.
  OVERLAPPED where{};
  where.Offset = 0xFFFFFFFEu;
  where.OffsetHigh = 0x7FFFFFFFu;
  const bool locked = ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
  const DWORD error = locked ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(handle);  // closing drops the lock
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION || error == ERROR_IO_PENDING) {
    return MakeDosError(kSharingViolation, std::string(kLockingOperation), path,
                        "a quorix run is using it; try again when the run is done");
  }
  if (!locked && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
    ::SetLastError(error);
    return LastError(kReadBeyondEnd, "locking", path);
  }
  return std::unique_ptr<FileLock>(std::make_unique<NoFileLock>());
}

Result<std::vector<std::byte>> ReadWholeFile(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(kReadBeyondEnd, "opening", path);
  std::vector<std::byte> bytes;
  std::byte block[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, block, sizeof block, &got, nullptr)) {
      DosError error = LastError(kReadBeyondEnd, "reading", path);
      ::CloseHandle(file);
      return error;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), block, block + got);
  }
  ::CloseHandle(file);
  return bytes;
}

namespace {

// The writer keeps its file as a C run-time descriptor over the Windows
// handle, so the one class layout serves both platforms.
HANDLE HandleOfDescriptor(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) {
    ::_close(fd_);
    ::DeleteFileA(temp_.c_str());
    fd_ = -1;
  }
}

Status AtomicFileWriter::Open(const std::string& path, Replace replace, const RenameStep& rename) {
  Discard();
  path_ = path;
  rename_ = rename;
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && replace == Replace::kRefuse) {
    return MakeDosError(kAccessDenied, "creating", path, "the file exists (use --force to replace it)");
  }
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return MakeDosError(kAccessDenied, "creating", path, "not a regular file");
  }

  const std::string directory = DirectoryOf(path);
  char temp[MAX_PATH + 1];
  if (::GetTempFileNameA(directory.c_str(), "qx", 0, temp) == 0) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY || error == ERROR_FILE_NOT_FOUND) {
      return MakeDosError(kPathNotFound, "creating", path, "no such directory");
    }
    ::SetLastError(error);
    return LastError(kDiskWriteError, "creating a temporary file for", path);
  }
  temp_ = temp;
  const HANDLE file =
      ::CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DosError error = LastError(kDiskWriteError, "creating a temporary file for", path);
    ::DeleteFileA(temp);
    return error;
  }
  fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
  if (fd_ < 0) {
    ::CloseHandle(file);
    ::DeleteFileA(temp);
    return MakeDosError(kTooManyOpenFiles, "creating a temporary file for", path);
  }
  return Status::Ok();
}

Status AtomicFileWriter::Write(std::span<const std::byte> bytes) {
  if (fd_ < 0) return MakeDosError(kDiskWriteError, "writing", path_, "the file is not open");
  const HANDLE file = HandleOfDescriptor(fd_);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(file, bytes.data() + written, chunk, &put, nullptr) || put == 0) {
      if (put == 0 && ::GetLastError() == ERROR_SUCCESS) ::SetLastError(ERROR_DISK_FULL);
      DosError error = LastError(kDiskWriteError, "writing", path_);
      Discard();
      return error;
    }
    written += put;
  }
  return Status::Ok();
}

Status AtomicFileWriter::Write(std::string_view bytes) {
  return Write(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
}

Status AtomicFileWriter::Commit() {
  if (fd_ < 0) return MakeDosError(kDiskWriteError, "writing", path_, "the file is not open");
  const int fd = fd_;
  fd_ = -1;
  FolderSyncs folders;
  const std::optional<ReplacementFailure> failed = CommitReplacement(fd, temp_, path_, rename_, folders);
  if (!failed) return Status::Ok();
  switch (failed->step) {
    case ReplacementStep::kFlush:
      ::SetLastError(static_cast<DWORD>(failed->error_number));
      return LastError(kDiskWriteError, "flushing", path_);
    case ReplacementStep::kClose: return MakeDosError(kDiskWriteError, "closing", path_);
    case ReplacementStep::kRename: break;
  }
  return MakeDosError(DosErrorOfRenameErrno(failed->error_number), "replacing", path_,
                      std::strerror(failed->error_number));
}

}  // namespace quorix::tools
