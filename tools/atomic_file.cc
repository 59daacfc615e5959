#include "tools/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/posix_calls.h"
#include "files/posix_file_system.h"
#include "files/posix_io.h"

namespace quorix::tools {

namespace {

DosError ErrnoError(HostOperation host_operation, const char* operation, const std::string& path, int error) {
  return MakeDosError(DosErrorOfErrno(error, host_operation), operation, path, std::strerror(error));
}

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

Result<std::unique_ptr<FileLock>> LockAgainstRuns(const std::string& path) {
  const int fd = OpenFile(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoError(HostOperation::kOpen, "opening", path, errno);
  auto lock = std::make_unique<ToolFileLock>(fd);
  // The same flock(2) lock a run takes, so either waits for nothing and fails.
  while (g_posix_calls.flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      return MakeDosError(kSharingViolation, std::string(kLockingOperation), path,
                          "a quorix run is using it; try again when the run is done");
    }
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) break;
    return ErrnoError(HostOperation::kOpen, "locking", path, errno);
  }
  return std::unique_ptr<FileLock>(std::move(lock));
}

Result<std::vector<std::byte>> ReadWholeFile(const std::string& path) {
  const int fd = OpenFile(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoError(HostOperation::kOpen, "opening", path, errno);
  std::vector<std::byte> bytes;
  std::byte block[1 << 16];
  for (;;) {
    const ssize_t got = ReadAll(fd, block, sizeof block);
    if (got < 0) {
      const int error = errno;
      (void)CloseFile(fd);
      return ErrnoError(HostOperation::kRead, "reading", path, error);
    }
    bytes.insert(bytes.end(), block, block + got);
    if (static_cast<std::size_t>(got) < sizeof block) break;
  }
  (void)CloseFile(fd);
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
