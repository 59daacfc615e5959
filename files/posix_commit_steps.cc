/*
 * Carries out the disk steps of a run's commit, with failures given as DOS errors that name the
 * host path. A file is replaced by renaming a finished temporary file over it, and a sync of the
 * folder then makes the new name last. WriteDurably does that sync itself, while Rename leaves it
 * to a call of SyncFolderOf. Rename and Remove also take the name off the list of pending
 * replacements.
 */
#include "files/posix_commit_steps.h"

#include <cerrno>

#include "files/posix_calls.h"
#include "files/posix_file_system.h"
#include "files/posix_io.h"
#include "files/posix_lookup.h"
#include "files/posix_replacement.h"
#include "files/replacement.h"

namespace quorix {

namespace {

// A journal is small: the paths and the node records. Anything far larger
// is not one of this program's.
constexpr off_t kLargestJournal = off_t{64} << 20;

constexpr std::string_view kTemporaryPrefix = ".quorix-";

DosError StepError(int error_number, HostOperation operation, const char* doing, const std::string& path) {
  return HostError(DosErrorOfErrno(error_number, operation), doing, "", path);
}

// Gives 0 or an error number. Syncing a file does not surely cover its name, so a rename needs the
// folder synced to survive a crash.
int SyncFolder(const std::string& folder) {
  const int fd = OpenFile(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = FlushToDisk(fd);
  (void)CloseFile(fd);
  // A file system that cannot sync a folder makes its renames last by itself.
  if (error == EINVAL || error == EROFS || error == EBADF) error = 0;
  return error;
}

}  // namespace

Result<std::optional<std::string>> PosixCommitSteps::ReadWhole(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path. O_NONBLOCK keeps the open
  // from waiting on a pipe, which the regular-file test below then turns away.
  const int fd = OpenFile(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    // No journal is a normal answer, an empty optional; a journal of zero bytes gives an empty
    // string instead.
    if (errno == ENOENT) return std::optional<std::string>();
    return StepError(errno, HostOperation::kOpen, "opening the journal", path);
  }
  struct stat info;
  if (g_posix_calls.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestJournal) {
    (void)CloseFile(fd);
    return HostError(kAccessDenied, "opening the journal", "", path, "it is not a journal of this program");
  }
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  const ssize_t got = ReadAll(fd, bytes.data(), bytes.size());
  const int error = errno;
  (void)CloseFile(fd);
  if (got < 0) return StepError(error, HostOperation::kRead, "reading the journal", path);
  bytes.resize(static_cast<std::size_t>(got));
  return std::optional<std::string>(std::move(bytes));
}

Status PosixCommitSteps::WriteDurably(const std::string& path, std::string_view bytes) {
  const std::string folder = FolderOf(path);
  const auto [fd, temporary] = CreateTemporary(folder);
  if (fd < 0) return StepError(-fd, HostOperation::kWrite, "writing the journal", path);
  int error = WriteAll(fd, bytes.data(), bytes.size());
  // The bytes must be on the disk before the rename, or a crash could leave the path naming a file
  // with missing content.
  if (error == 0) error = FlushDataToDisk(fd);
  if (const int closed = CloseFile(fd); error == 0) error = closed;
  if (error == 0) error = SystemRename(temporary, path);
  if (error != 0) {
    (void)g_posix_calls.unlink(temporary.c_str());
    return StepError(error, HostOperation::kWrite, "writing the journal", path);
  }
  // A failure here comes after the rename, so the path already names the new file.
  if (const int synced = SyncFolder(folder); synced != 0) {
    return StepError(synced, HostOperation::kWrite, "writing the journal", path);
  }
  return Status::Ok();
}

Status PosixCommitSteps::WriteRecords(const std::string& path, std::span<const RecordBytes> records) {
  const int fd = OpenFile(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return StepError(errno, HostOperation::kOpen, "opening", path);
  int error = 0;
  // Offsets are absolute, so writing the same records again leaves the same bytes. The first
  // failure ends the loop, with earlier records already written.
  for (const RecordBytes& record : records) {
    error = WriteAllAt(fd, record.bytes.data(), record.bytes.size(), static_cast<off_t>(record.offset));
    if (error != 0) break;
  }
  if (error == 0) {
    error = FlushDataToDisk(fd);
    if (error == EINVAL) error = 0;
  }
  if (const int closed = CloseFile(fd); error == 0) error = closed;
  if (error != 0) return StepError(error, HostOperation::kWrite, "writing", path);
  return Status::Ok();
}

Status PosixCommitSteps::Rename(const std::string& from, const std::string& to) {
  // A large bulletin replaced is let go off the run's path.
  const int replaced = releaser_ != nullptr ? HoldReplacedFile(to) : -1;
  if (const int error = SystemRename(from, to); error != 0) {
    if (replaced >= 0) (void)CloseFile(replaced);
    if (error == ENOENT) return HostError(kFileNotFound, "renaming", "", from);
    return StepError(error, HostOperation::kWrite, "replacing", to);
  }
  if (replaced >= 0) releaser_->Release(replaced);
  // The file no longer goes by this name, so a signal has nothing left to remove under it.
  ForgetPendingReplacement(from);
  return Status::Ok();
}

Status PosixCommitSteps::SyncFolderOf(const std::string& path) {
  if (const int error = SyncFolder(FolderOf(path)); error != 0) {
    return StepError(error, HostOperation::kWrite, "syncing the folder of", path);
  }
  return Status::Ok();
}

Status PosixCommitSteps::Remove(const std::string& path) {
  // A file already gone counts as removed, so this step can be repeated.
  if (g_posix_calls.unlink(path.c_str()) != 0 && errno != ENOENT) {
    return StepError(errno, HostOperation::kOpen, "removing", path);
  }
  ForgetPendingReplacement(path);
  return Status::Ok();
}

Result<std::vector<std::string>> PosixCommitSteps::TemporaryFilesBeside(const std::string& path) {
  const std::string folder = FolderOf(path);
  std::vector<std::string> found;
  // A folder that cannot be read holds nothing the run could remove.
  (void)ReadHostDirectory(folder, [&](std::string_view name) {
    if (name.size() <= kTemporaryPrefix.size() || name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return;
    std::string file = JoinHost(folder, name);
    struct stat info;
    // lstat looks at the entry itself, so a symbolic link with such a name is left out.
    if (g_posix_calls.lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) found.push_back(std::move(file));
  });
  return found;
}

// Once the list of pending names is empty, a signal no longer removes the temporary files.
void PosixCommitSteps::KeepTemporaryFiles() { ForgetAllPendingReplacements(); }

}  // namespace quorix
