// The Windows side of the tools' whole-file reads and writes. A write goes to
// a temporary file beside the target, is flushed to the disk and then moved
// over the target in one step (MoveFileEx replaces it).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

// A handle that closes itself.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

std::string_view KindOfFileType(DWORD type) {
  switch (type) {
    case FILE_TYPE_CHAR: return "a character device";
    case FILE_TYPE_PIPE: return "a pipe or socket";
    default: return "a special file";
  }
}

// Opens a file to read and keeps it only when it is a file on a disk (no
// console, device, pipe or socket, which could block or never end).
Result<HANDLE> OpenDiskFile(const std::string& path, DWORD share) {
  const HANDLE handle =
      ::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError(kReadBeyondEnd, "opening", path);
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return NotARegularFile(path, KindOfFileType(type));
  }
  return handle;
}

// Whether the path still leads to the file open as `locked`.
Result<bool> StillAtThePath(HANDLE locked, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION locked_info{};
  if (!::GetFileInformationByHandle(locked, &locked_info)) return LastError(kReadBeyondEnd, "locking", path);
  const OwnedHandle at_path(::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (at_path.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return false;  // moved away: the next open says what is there now
    ::SetLastError(error);
    return LastError(kReadBeyondEnd, "locking", path);
  }
  BY_HANDLE_FILE_INFORMATION path_info{};
  if (!::GetFileInformationByHandle(at_path.get(), &path_info)) return LastError(kReadBeyondEnd, "locking", path);
  return locked_info.dwVolumeSerialNumber == path_info.dwVolumeSerialNumber &&
         locked_info.nFileIndexHigh == path_info.nFileIndexHigh &&
         locked_info.nFileIndexLow == path_info.nFileIndexLow;
}

}  // namespace

// A file with a handle open cannot be moved over, so the lock is taken only to
// see that no run holds it and let go at once: a run that opens the file
// afterwards keeps the move from replacing it (error 5), and one that comes
// after the move reads the new file.
Result<std::unique_ptr<FileLock>> LockAgainstRuns(const std::string& path, LockMode mode) {
  const DWORD flags = (mode == LockMode::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    QX_ASSIGN_OR_RETURN(const HANDLE opened,
                        OpenDiskFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    const OwnedHandle handle(opened);  // closing drops the lock
    // The byte far beyond the end that a run locks.
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFFEu;
    where.OffsetHigh = 0x7FFFFFFFu;
    const bool locked = ::LockFileEx(handle.get(), flags, 0, 1, 0, &where) != 0;
    const DWORD error = locked ? ERROR_SUCCESS : ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION || error == ERROR_IO_PENDING) {
      return MakeDosError(kSharingViolation, std::string(kLockingOperation), path,
                          "a quorix run is using it; try again when the run is done");
    }
    if (!locked && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
      ::SetLastError(error);
      return LastError(kReadBeyondEnd, "locking", path);
    }
    if (!locked) return std::unique_ptr<FileLock>(std::make_unique<NoFileLock>());
    // A file moved over the path between the open and the lock is the one to check.
    QX_ASSIGN_OR_RETURN(const bool still_there, StillAtThePath(handle.get(), path));
    if (still_there) return std::unique_ptr<FileLock>(std::make_unique<NoFileLock>());
  }
  return MakeDosError(kSharingViolation, std::string(kLockingOperation), path,
                      "the file keeps being replaced; try again");
}

Result<std::vector<std::byte>> ReadRegularFile(const std::string& path, const ReadLimit& limit) {
  QX_ASSIGN_OR_RETURN(const HANDLE opened, OpenDiskFile(path, FILE_SHARE_READ | FILE_SHARE_WRITE));
  const OwnedHandle file(opened);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return LastError(kReadBeyondEnd, "reading", path);
  const auto expected = static_cast<std::uint64_t>(size.QuadPart);
  if (expected > limit.max_bytes) return LongerThanTheLimit(path, expected, limit);
  // The file may grow while it is read: at most one byte past the limit is read, to tell.
  // Room for the one byte that tells the end, so a whole file is never copied to grow.
  std::vector<std::byte> bytes;
  bytes.reserve(static_cast<std::size_t>(expected) + 1);
  bytes.resize(static_cast<std::size_t>(expected));
  std::size_t filled = 0;
  constexpr std::size_t kStep = std::size_t{1} << 16;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > limit.max_bytes) break;
      const std::size_t step = bytes.size() == static_cast<std::size_t>(expected) ? 1 : kStep;
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() + step, limit.max_bytes + 1)));
    }
    const DWORD want = static_cast<DWORD>(std::min(bytes.size() - filled, kStep));
    DWORD got = 0;
    if (!::ReadFile(file.get(), bytes.data() + filled, want, &got, nullptr)) {
      return LastError(kReadBeyondEnd, "reading", path);
    }
    if (got == 0) break;
    filled += got;
  }
  if (filled > limit.max_bytes) return LongerThanTheLimit(path, filled, limit);
  bytes.resize(filled);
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
