#include "files/posix_file_system.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

#include "files/directory_cache.h"
#include "files/dos_path.h"
#include "files/held_effects.h"
#include "files/posix_calls.h"
#include "files/posix_commit_steps.h"
#include "files/posix_io.h"
#include "files/posix_file.h"
#include "files/posix_held_writes.h"
#include "files/posix_lookup.h"
#include "files/posix_replacement.h"
#include "files/replacement.h"
#include "files/staged_changes.h"
#include "files/written_at_commit.h"
#include "work/thread_signals.h"

namespace quorix {

PosixFileSystem::PosixFileSystem(DriveTable drives)
    : drives_(std::move(drives)),
      directories_(std::make_unique<DirectoryCache>(ReadHostDirectory)),
      releaser_(std::make_shared<ReplacedFileReleaser>()),
      folders_(std::make_shared<FolderSyncs>()),
      held_(std::make_shared<HeldFileEffects>()),
      commit_steps_(std::make_unique<PosixCommitSteps>(releaser_)) {}

void PosixFileSystem::StageReplacementsIn(StagedChanges* staged) { held_->staged = staged; }

CommitSteps* PosixFileSystem::commit_steps() { return commit_steps_.get(); }

Result<std::unique_ptr<File>> PosixFileSystem::CreateInPlaceAtCommit(std::string_view dos_path,
                                                                     const ResolvedPath& resolved) {
  const int fd = OpenFile(resolved.host_path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return HostError(DosErrorOfErrno(errno, HostOperation::kOpen), "creating", dos_path, resolved.host_path);
  }
  // Closed when the last of the file, its note and the commit lets go.
  struct Descriptor {
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor() {
      if (fd >= 0) (void)CloseFile(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
  };
  auto held = std::make_shared<Descriptor>(fd);
  StagedChanges* staged = held_->staged;
  const std::string host_path = resolved.host_path;
  const std::string named(dos_path);
  return MakeFileWrittenAtCommit(named, [staged, held, host_path, named](std::string bytes) {
    auto kept = std::make_shared<std::string>(std::move(bytes));
    staged->AddWriteInPlace(
        host_path,
        [held, host_path, named, kept]() -> Status {
          // A device or FIFO has nothing to cut: only a plain file is.
          (void)g_posix_calls.ftruncate(held->fd, 0);
          int error = WriteAll(held->fd, kept->data(), kept->size());
          const int fd = held->fd;
          held->fd = -1;
          if (const int closed = CloseFile(fd); error == 0) error = closed;
          if (error != 0) return HostError(DosErrorOfErrno(error, HostOperation::kWrite), "writing", named, host_path);
          return Status::Ok();
        },
        [] {});
    return Status::Ok();
  });
}

Result<ResolvedPath> PosixFileSystem::Resolve(std::string_view dos_path, PathUse use) {
  Result<ResolvedPath> resolved = ResolveDosPath(dos_path, drives_, use, directories_.get());
  // A bulletin about to take its place at the path does so first.
  if (resolved.ok() && held_->effects != nullptr && held_->Holds(resolved.value().host_path)) {
    QX_TRY(held_->effects->WaitForAll());
    resolved = ResolveDosPath(dos_path, drives_, use, directories_.get());
  }
  return resolved;
}

Status PosixFileSystem::SettleHeldEffects() {
  return held_->effects != nullptr && held_->effects->holding() ? held_->effects->WaitForAll() : Status::Ok();
}

void PosixFileSystem::HoldEffectsIn(HeldEffects* effects) {
  held_->effects = effects;
  held_->owner = std::this_thread::get_id();
}

Result<std::unique_ptr<File>> PosixFileSystem::Open(std::string_view dos_path, Access access) {
  QX_ASSIGN_OR_RETURN(ResolvedPath resolved, Resolve(dos_path, PathUse::kOpen));
  if (IsDirectory(resolved.host_path)) {
    return HostError(kAccessDenied, "opening", dos_path, resolved.host_path, "it is a directory");
  }
  const int flags = access == Access::kRead ? O_RDONLY : access == Access::kWrite ? O_WRONLY : O_RDWR;
  QX_ASSIGN_OR_RETURN(const int fd, OpenRegular(dos_path, resolved.host_path, flags));
  return MakePosixFile(dos_path, fd, resolved.host_path, held_);
}

// Not held: the run creates in place only its scratch file, which it deletes
// again at once.
Result<std::unique_ptr<File>> PosixFileSystem::Create(std::string_view dos_path) {
  QX_ASSIGN_OR_RETURN(ResolvedPath resolved, Resolve(dos_path, PathUse::kCreate));
  if (resolved.exists && IsDirectory(resolved.host_path)) {
    return HostError(kAccessDenied, "creating", dos_path, resolved.host_path, "it is a directory");
  }
  return Created(resolved, CreateInPlace(dos_path, resolved.host_path, held_));
}

Result<std::unique_ptr<File>> PosixFileSystem::Created(const ResolvedPath& resolved,
                                                       Result<std::unique_ptr<File>> file) {
  if (file.ok() && !resolved.exists) {
    if (const auto key = DirectoryKey(resolved.directory.empty() ? "." : resolved.directory)) {
      directories_->Added(*key, resolved.entry_name);
    }
  }
  return file;
}

Result<std::unique_ptr<File>> PosixFileSystem::CreateWhole(std::string_view dos_path) {
  // After a held effect has failed the run stops at its next bulletin.
  if (held_->effects != nullptr) QX_TRY(held_->effects->DoReadyEffects());
  QX_ASSIGN_OR_RETURN(ResolvedPath resolved, Resolve(dos_path, PathUse::kCreate));
  if (resolved.exists && IsDirectory(resolved.host_path)) {
    return HostError(kAccessDenied, "creating", dos_path, resolved.host_path, "it is a directory");
  }
  struct stat old;
  const bool replaces = resolved.exists && g_posix_calls.lstat(resolved.host_path.c_str(), &old) == 0;
  // A device, FIFO or symbolic link (or a file with more names than one) is
  // the sysop's own arrangement: it is written through, as it always was. A
  // bulletin the run may not write stays refused, as it always was.
  if (replaces && (!S_ISREG(old.st_mode) || old.st_nlink > 1 ||
                   g_posix_calls.faccessat(AT_FDCWD, resolved.host_path.c_str(), W_OK, AT_EACCESS) != 0)) {
    if (held_->staged != nullptr) return CreateInPlaceAtCommit(dos_path, resolved);
    QX_TRY(SettleHeldEffects());  // its truncation is seen at once
    return CreateInPlace(dos_path, resolved.host_path, held_);
  }
  // No signal between making the temporary file and noting it for removal.
  const RunSignalsHeld held;
  const auto [fd, temporary_path] = CreateTemporary(resolved.directory);
  if (fd < 0) {
    // A folder that takes no new file may still hold a writable bulletin;
    // a full disk or quota does not refuse it, and writing the bulletin in
    // place there would destroy the old one: error 101, the old one kept.
    if (replaces && -fd != ENOSPC && -fd != EDQUOT) {
      if (held_->staged != nullptr) return CreateInPlaceAtCommit(dos_path, resolved);
      QX_TRY(SettleHeldEffects());
      return CreateInPlace(dos_path, resolved.host_path, held_);
    }
    return HostError(DosErrorOfErrno(-fd, HostOperation::kOpen), "creating", dos_path, resolved.host_path);
  }
  if (replaces) {
    (void)g_posix_calls.fchmod(fd, old.st_mode & 07777);
    (void)g_posix_calls.fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  // The name is in the directory once Close puts the file in place. Only a
  // large old file is worth holding open across the rename.
  const bool release_later = replaces && old.st_size >= kReleaseLaterBytes;
  return Created(resolved, MakePosixReplacement(dos_path, fd, resolved.host_path, held_, temporary_path,
                                                release_later ? releaser_ : nullptr, folders_));
}

Result<std::unique_ptr<FileLock>> PosixFileSystem::LockFile(std::string_view dos_path) {
  // A file renamed over the path between the open and the lock (a settings
  // file saved by the tools) would leave the lock on one no longer there:
  // the lock is taken again on the file that is.
  constexpr int kTries = 5;
  for (int attempt = 1;; ++attempt) {
    QX_ASSIGN_OR_RETURN(ResolvedPath resolved, Resolve(dos_path, PathUse::kOpen));
    QX_ASSIGN_OR_RETURN(const int fd, OpenRegular(dos_path, resolved.host_path, O_RDONLY));
    std::unique_ptr<FileLock> lock = MakePosixFileLock(fd);
    bool locked = true;
    while (g_posix_calls.flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) {
        return HostError(kSharingViolation, std::string(kLockingOperation), dos_path, resolved.host_path);
      }
      // A file system without locks runs unlocked, as before there were locks.
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
        locked = false;
        break;
      }
      return HostError(DosErrorOfErrno(errno, HostOperation::kOpen), std::string(kLockingOperation), dos_path,
                       resolved.host_path);
    }
    if (!locked) return lock;
    struct stat held;
    struct stat there;
    if (g_posix_calls.fstat(fd, &held) == 0 && g_posix_calls.stat(resolved.host_path.c_str(), &there) == 0 &&
        held.st_dev == there.st_dev && held.st_ino == there.st_ino) {
      return lock;
    }
    if (attempt == kTries) {
      return HostError(kSharingViolation, "taking the lock on", dos_path, resolved.host_path,
                       "the file keeps being replaced");
    }
  }
}

Result<std::optional<std::string>> PosixFileSystem::Search(std::string_view dos_path) {
  auto resolved = ResolveDosPath(dos_path, drives_, PathUse::kSearch, directories_.get());
  // A directory missing on the way finds nothing, as a DOS search does.
  if (!resolved.ok()) {
    if (resolved.error().code == kPathNotFound) return std::optional<std::string>();
    return resolved.error();
  }
  if (!resolved.value().exists) return std::optional<std::string>();
  return std::optional<std::string>(resolved.value().entry_name);
}

namespace {

// The first folder on the way to `host_path` that is not there (or is no folder).
std::string FirstMissingFolder(const std::string& host_path) {
  const std::filesystem::path folders = std::filesystem::path(host_path).parent_path();
  std::filesystem::path so_far;
  for (const std::filesystem::path& part : folders) {
    so_far /= part;
    if (!IsDirectory(so_far.string())) return so_far.string();
  }
  return {};
}

}  // namespace

Result<std::string> PosixFileSystem::HostPathOf(std::string_view dos_path) {
  auto resolved = ResolveDosPath(dos_path, drives_, PathUse::kSearch, directories_.get());
  std::string current;
  if (char* here = ::getcwd(nullptr, 0)) {
    current = here;
    std::free(here);
  }
  if (!resolved.ok()) {
    DosError error = resolved.error();
    if (error.code == kPathNotFound && error.detail.empty()) {
      const ParsedDosPath parsed = ParseDosPath(dos_path);
      const bool relative = !parsed.drive && !parsed.from_root;
      const std::string folder = FirstMissingFolder(error.host_path);
      error.detail = folder.empty() ? "a directory on the way does not exist"
                                    : "the folder " + folder + " does not exist";
      if (relative && !current.empty()) error.detail += " (relative paths start at " + current + ")";
    }
    return error;
  }
  std::string host = resolved.value().host_path;
  if (host.empty() || host.front() == '/') return host;
  return current.empty() ? host : JoinHost(current, host);
}

// Not held, as Create is not: the run deletes only its scratch file.
Status PosixFileSystem::Delete(std::string_view dos_path) {
  QX_ASSIGN_OR_RETURN(ResolvedPath resolved, Resolve(dos_path, PathUse::kOpen));
  if (g_posix_calls.unlink(resolved.host_path.c_str()) != 0) {
    return HostError(DosErrorOfErrno(errno, HostOperation::kOpen), "deleting", dos_path, resolved.host_path);
  }
  if (const auto key = DirectoryKey(resolved.directory.empty() ? "." : resolved.directory)) {
    directories_->Removed(*key, resolved.entry_name);
  }
  return Status::Ok();
}

Status PosixFileSystem::MakeDirectory(std::string_view dos_path) {
  QX_ASSIGN_OR_RETURN(ResolvedPath resolved, Resolve(dos_path, PathUse::kCreate));
  if (resolved.exists) {
    if (IsDirectory(resolved.host_path)) return Status::Ok();
    return HostError(kAccessDenied, "creating", dos_path, resolved.host_path, "it is not a directory");
  }
  if (g_posix_calls.mkdir(resolved.host_path.c_str(), 0777) != 0) {
    const int error_number = errno;
    // Made meanwhile by another: it is there all the same.
    if (error_number == EEXIST && IsDirectory(resolved.host_path)) return Status::Ok();
    return HostError(DosErrorOfErrno(error_number, HostOperation::kOpen), "creating", dos_path, resolved.host_path);
  }
  if (const auto key = DirectoryKey(resolved.directory.empty() ? "." : resolved.directory)) {
    directories_->Added(*key, resolved.entry_name);
  }
  return Status::Ok();
}

}  // namespace quorix
