#include "tools/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/posix_calls.h"
#include "files/posix_file_system.h"
#include "files/posix_io.h"

namespace quorix::tools {

namespace {

// The error number is passed in, not read from errno here, so that callers can save it before
// cleanup calls such as close or unlink overwrite it.
DosError ErrnoError(HostOperation host_operation, const char* operation, const std::string& path, int error) {
  return MakeDosError(DosErrorOfErrno(error, host_operation), operation, path, std::strerror(error));
}

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/", so the result can always be
// opened or have a name appended.
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

namespace {

class ToolFileLock final : public FileLock {
 public:
  explicit ToolFileLock(int fd) : fd_(fd) {}
  ~ToolFileLock() override { (void)CloseFile(fd_); }  // closing drops the lock
  ToolFileLock(const ToolFileLock&) = delete;
  ToolFileLock& operator=(const ToolFileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

namespace {

std::string_view KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// Opens a file to read without waiting for a FIFO's writer or a device, and
// keeps it only when it is a regular file; then reads wait as usual.
Result<int> OpenRegularFile(const std::string& path, struct stat& info) {
  const int fd = OpenFile(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    // A socket cannot be opened at all (ENXIO): say what it is.
    if ((error == ENXIO || error == EOPNOTSUPP) && g_posix_calls.stat(path.c_str(), &info) == 0 &&
        !S_ISREG(info.st_mode)) {
      return NotARegularFile(path, KindOf(info.st_mode));
    }
    return ErrnoError(HostOperation::kOpen, "opening", path, error);
  }
  if (g_posix_calls.fstat(fd, &info) != 0) {
    const int error = errno;
    (void)CloseFile(fd);
    return ErrnoError(HostOperation::kOpen, "opening", path, error);
  }
  if (!S_ISREG(info.st_mode)) {
    (void)CloseFile(fd);
    return NotARegularFile(path, KindOf(info.st_mode));
  }
  const int flags = g_posix_calls.get_status_flags(fd);
  if (flags < 0 || g_posix_calls.set_status_flags(fd, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    (void)CloseFile(fd);
    return ErrnoError(HostOperation::kOpen, "opening", path, error);
  }
  return fd;
}

// Whether the path still leads to the file open as `locked`; an error when
// neither can be told.
Result<bool> StillAtThePath(int fd, const std::string& path) {
  struct stat locked {};
  struct stat at_path {};
  if (g_posix_calls.fstat(fd, &locked) != 0) return ErrnoError(HostOperation::kOpen, "locking", path, errno);
  if (g_posix_calls.stat(path.c_str(), &at_path) != 0) {
    if (errno == ENOENT) return false;  // moved away: the next open says what is there now
    return ErrnoError(HostOperation::kOpen, "locking", path, errno);
  }
  return locked.st_dev == at_path.st_dev && locked.st_ino == at_path.st_ino;
}

}  // namespace

Result<std::unique_ptr<FileLock>> LockAgainstRuns(const std::string& path, LockMode mode) {
  const int operation = (mode == LockMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    struct stat info {};
    QX_ASSIGN_OR_RETURN(const int fd, OpenRegularFile(path, info));
    auto lock = std::make_unique<ToolFileLock>(fd);
    // The same flock(2) lock a run takes, so either waits for nothing and fails.
    bool locks_hold = true;
    while (g_posix_calls.flock(fd, operation) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) {
        return MakeDosError(kSharingViolation, std::string(kLockingOperation), path,
                            "a quorix run is using it; try again when the run is done");
      }
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
        locks_hold = false;
        break;
      }
      return ErrnoError(HostOperation::kOpen, "locking", path, errno);
    }
    if (!locks_hold) return std::unique_ptr<FileLock>(std::move(lock));
    // A file renamed over the path between the open and the lock is the one to lock.
    QX_ASSIGN_OR_RETURN(const bool still_there, StillAtThePath(fd, path));
    if (still_there) return std::unique_ptr<FileLock>(std::move(lock));
  }
  return MakeDosError(kSharingViolation, std::string(kLockingOperation), path,
                      "the file keeps being replaced; try again");
}

Result<std::vector<std::byte>> ReadRegularFile(const std::string& path, const ReadLimit& limit) {
  struct stat info {};
  QX_ASSIGN_OR_RETURN(const int fd, OpenRegularFile(path, info));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > limit.max_bytes) {
    (void)CloseFile(fd);
    return LongerThanTheLimit(path, size, limit);
  }
  // The file may grow while it is read: at most one byte past the limit is read, to tell.
  // Room for the one byte that tells the end, so a whole file is never copied to grow.
  std::vector<std::byte> bytes;
  bytes.reserve(static_cast<std::size_t>(size) + 1);
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  constexpr std::size_t kStep = std::size_t{1} << 16;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > limit.max_bytes) break;
      const std::size_t step = bytes.size() == static_cast<std::size_t>(size) ? 1 : kStep;
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() + step, limit.max_bytes + 1)));
    }
    const std::size_t want = std::min(bytes.size() - filled, kStep);
    const ssize_t got = ReadAll(fd, bytes.data() + filled, want);
    if (got < 0) {
      const int error = errno;
      (void)CloseFile(fd);
      return ErrnoError(HostOperation::kRead, "reading", path, error);
    }
    filled += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < want) break;
  }
  (void)CloseFile(fd);
  if (filled > limit.max_bytes) return LongerThanTheLimit(path, filled, limit);
  bytes.resize(filled);
  return bytes;
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) {
    (void)CloseFile(fd_);
    (void)g_posix_calls.unlink(temp_.c_str());
    fd_ = -1;
  }
}

Status AtomicFileWriter::Open(const std::string& path, Replace replace, const RenameStep& rename) {
  Discard();
  path_ = path;
  rename_ = rename;
  struct stat existing {};
  const bool exists = g_posix_calls.stat(path.c_str(), &existing) == 0;
  if (exists && replace == Replace::kRefuse) {
    return MakeDosError(kAccessDenied, "creating", path, "the file exists (use --force to replace it)");
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    return MakeDosError(kAccessDenied, "creating", path, "not a regular file");
  }

  temp_ = DirectoryOf(path) + "/.quorix-XXXXXX";
  const int fd = g_posix_calls.mkostemp(temp_.data(), 0);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      return MakeDosError(kPathNotFound, "creating", path, "no such directory");
    }
    return ErrnoError(HostOperation::kWrite, "creating a temporary file for", path, error);
  }
  fd_ = fd;
  // The new file keeps the old one's permissions (a new one gets the usual 0644 less umask).
  if (exists) {
    (void)g_posix_calls.fchmod(fd_, existing.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)g_posix_calls.fchmod(fd_, 0666 & ~mask);
  }
  return Status::Ok();
}

Status AtomicFileWriter::Write(std::span<const std::byte> bytes) {
  if (fd_ < 0) return MakeDosError(kDiskWriteError, "writing", path_, "the file is not open");
  if (const int error = WriteAll(fd_, bytes.data(), bytes.size()); error != 0) {
    Discard();
    return ErrnoError(HostOperation::kWrite, "writing", path_, error);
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
  FolderSyncs folders;  // the folder is synced as the writer returns
  const std::optional<ReplacementFailure> failed = CommitReplacement(fd, temp_, path_, rename_, folders);
  if (!failed) return Status::Ok();
  switch (failed->step) {
    case ReplacementStep::kFlush: return ErrnoError(HostOperation::kWrite, "flushing", path_, failed->error_number);
    case ReplacementStep::kClose: return ErrnoError(HostOperation::kClose, "closing", path_, failed->error_number);
    case ReplacementStep::kRename: break;
  }
  return ErrnoError(HostOperation::kWrite, "replacing", path_, failed->error_number);
}

}  // namespace quorix::tools
