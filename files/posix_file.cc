#include "files/posix_file.h"

#include <cerrno>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "files/posix_calls.h"
#include "files/posix_file_system.h"
#include "files/posix_held_writes.h"
#include "files/posix_io.h"
#include "files/posix_lookup.h"
#include "files/posix_replacement.h"
#include "files/replacement.h"
#include "files/replacement_platform.h"
#include "files/staged_changes.h"

namespace quorix {

namespace {

// A bulletin's flush: a file system that cannot flush it (EINVAL) is no failure.
int FlushBulletin(int fd) {
  const int error = FlushReplacement(fd);
  return error == EINVAL ? 0 : error;
}

// A bulletin's rename: a large replaced file is held open across it and let
// go by the releaser, when there is one.
RenameStep BulletinRename(const std::shared_ptr<ReplacedFileReleaser>& releaser) {
  return [releaser](const std::string& from, const std::string& to) {
    const int replaced = releaser != nullptr ? HoldReplacedFile(to) : -1;
    if (const int error = SystemRename(from, to); error != 0) {
      if (replaced >= 0) (void)CloseFile(replaced);
      return error;
    }
    if (replaced >= 0) releaser->Release(replaced);
    return 0;
  };
}

// The DOS error of a bulletin whose close or rename failed.
int DosErrorOfReplacementFailure(const ReplacementFailure& failure) {
  return DosErrorOfErrno(failure.error_number,
                         failure.step == ReplacementStep::kRename ? HostOperation::kWrite : HostOperation::kClose);
}

class PosixFile : public File {
 public:
  PosixFile(std::string name, int fd, std::string host_path, std::shared_ptr<HeldFileEffects> held,
            std::string temporary_path = {}, std::shared_ptr<ReplacedFileReleaser> releaser = nullptr,
            std::shared_ptr<FolderSyncs> folders = nullptr)
      : File(std::move(name)),
        fd_(fd),
        host_path_(std::move(host_path)),
        temporary_path_(std::move(temporary_path)),
        pending_slot_(temporary_path_.empty() ? -1 : NotePendingReplacement(temporary_path_)),
        releaser_(std::move(releaser)),
        folders_(std::move(folders)),
        staged_(held != nullptr && !temporary_path_.empty() ? held->staged : nullptr),
        held_(held != nullptr && held->effects != nullptr ? std::move(held) : nullptr) {}
  ~PosixFile() override {
    if (writeback_.step_flush() != nullptr) writeback_.step_flush()->Wait();  // it flushes the descriptor
    if (fd_ >= 0) {
      if (writes_held_) {
        // Its held writes still need the descriptor.
        const int fd = fd_;
        (void)held_->effects->DoOrHold([fd] { (void)CloseFile(fd); return Status::Ok(); },
                                       [fd] { (void)CloseFile(fd); });
      } else {
        (void)CloseFile(fd_);
      }
    }
    if (!temporary_path_.empty()) g_posix_calls.unlink(temporary_path_.c_str());
    ForgetPendingReplacement(pending_slot_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Result<std::size_t> Read(std::span<std::byte> buffer) override {
    if (held_ != nullptr && held_->WritesHeld()) QX_TRY(SettleHeldWrites(buffer.size()));
    return ReadResult(ReadAll(fd_, buffer.data(), buffer.size()));
  }

  // Not while writes to it are held: those are done on the main thread.
  bool ReadsAtOffsets() const override { return !writes_held_ && (held_ == nullptr || !held_->WritesHeld()); }
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::byte> buffer) override {
    return ReadResult(ReadAllAt(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset)));
  }

  Status Write(std::span<const std::byte> bytes) override {
    if (held_ != nullptr && temporary_path_.empty() && held_->OnOwner() && held_->effects->holding()) {
      return HoldWrite(bytes);
    }
    if (const int error = WriteAll(fd_, bytes.data(), bytes.size()); error != 0) {
      return Error(DosErrorOfErrno(error, HostOperation::kWrite), "writing");
    }
    if (!temporary_path_.empty()) writeback_.Written(fd_, bytes.size());
    return Status::Ok();
  }

  Status Seek(std::uint64_t offset) override {
    if (g_posix_calls.lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Error(kReadBeyondEnd, "seeking in");
    return Status::Ok();
  }

  Result<std::uint64_t> Size() override {
    struct stat info;
    if (g_posix_calls.fstat(fd_, &info) != 0) return Error(kReadBeyondEnd, "reading");
    // Held writes that would make the file longer are done first.
    if (held_ != nullptr && held_->WritesHeld() &&
        held_->Overlaps(info.st_dev, info.st_ino, static_cast<std::uint64_t>(info.st_size), ~std::uint64_t{0})) {
      QX_TRY(held_->effects->WaitForAll());
      if (g_posix_calls.fstat(fd_, &info) != 0) return Error(kReadBeyondEnd, "reading");
    }
    return static_cast<std::uint64_t>(info.st_size);
  }

  Result<PackedDateTime> TimeStamp() override {
    if (held_ != nullptr && held_->WritesHeld()) QX_TRY(SettleHeldWrites(~std::uint64_t{0}));
    struct stat info;
    if (g_posix_calls.fstat(fd_, &info) != 0) return Error(kReadBeyondEnd, "reading the time of");
    std::tm local{};
    const std::time_t seconds = info.st_mtime;
    if (::localtime_r(&seconds, &local) == nullptr) return Error(kReadBeyondEnd, "reading the time of");
    return PackDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
  }

  Status Close() override {
    if (fd_ < 0) return Error(kFileNotOpen, "closing");
    if (held_ != nullptr && !temporary_path_.empty()) return CloseHeld();
    const int fd = fd_;
    fd_ = -1;
    if (writes_held_) {
      writes_held_ = false;
      return HoldClose(*held_, fd, Error(kDiskWriteError, "closing"));
    }
    if (temporary_path_.empty()) {
      if (const int error = CloseFile(fd); error != 0) return Error(DosErrorOfErrno(error, HostOperation::kClose), "closing");
      return Status::Ok();
    }
    // A replacement reaches the disk before it takes the old file's place.
    int error = writeback_.step_flush() != nullptr ? writeback_.step_flush()->Wait() : 0;
    if (error == 0) error = FlushBulletin(fd);
    if (error != 0) {
      (void)CloseFile(fd);
      return Error(DosErrorOfErrno(error, HostOperation::kClose), "closing");
    }
    if (staged_ != nullptr) return Stage(fd);
    const std::string temporary_path = std::move(temporary_path_);
    temporary_path_.clear();
    const std::optional<ReplacementFailure> failed =
        PutReplacementInPlace(fd, temporary_path, host_path_, BulletinRename(releaser_), *folders_);
    ForgetPendingReplacement(pending_slot_);
    pending_slot_ = -1;
    if (failed) return Error(DosErrorOfReplacementFailure(*failed), "closing");
    return Status::Ok();
  }

 private:
  DosError Error(int code, const char* operation) const { return HostError(code, operation, name(), host_path_); }

  Result<std::size_t> ReadResult(ssize_t got) const {
    if (got < 0) return Error(DosErrorOfErrno(errno, HostOperation::kRead), "reading");
    return static_cast<std::size_t>(got);
  }

  // The device and inode of the open file, for the held writes' ranges.
  bool KnowIdentity() {
    if (identity_known_) return true;
    struct stat info;
    if (g_posix_calls.fstat(fd_, &info) != 0) return false;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    identity_known_ = true;
    return true;
  }

  // Before reading `length` bytes at the position (or asking what the whole
  // file is like): held writes to those bytes are done first.
  Status SettleHeldWrites(std::uint64_t length) {
    const off_t position = g_posix_calls.lseek(fd_, 0, SEEK_CUR);
    const std::uint64_t begin = position < 0 ? 0 : static_cast<std::uint64_t>(position);
    const std::uint64_t end = length > ~std::uint64_t{0} - begin ? ~std::uint64_t{0} : begin + length;
    if (!KnowIdentity() || held_->Overlaps(device_, inode_, length == ~std::uint64_t{0} ? 0 : begin, end)) {
      return held_->effects->WaitForAll();
    }
    return Status::Ok();
  }

  // A write to a file written in place, held behind a bulletin still being
  // flushed: the bytes are kept and written at their position when it is
  // their turn. The file's position moves on as the write would move it.
  Status HoldWrite(std::span<const std::byte> bytes) {
    const off_t position = g_posix_calls.lseek(fd_, 0, SEEK_CUR);
    if (position < 0 || !KnowIdentity()) return Error(DosErrorOfErrno(errno, HostOperation::kWrite), "writing");
    const auto begin = static_cast<std::uint64_t>(position);
    if (g_posix_calls.lseek(fd_, static_cast<off_t>(begin + bytes.size()), SEEK_SET) < 0) {
      return Error(DosErrorOfErrno(errno, HostOperation::kWrite), "writing");
    }
    writes_held_ = true;
    return HoldWriteAt(held_, fd_, HeldFileEffects::Range{device_, inode_, begin, begin + bytes.size()}, bytes,
                       Error(kDiskWriteError, "writing"));
  }

  // A bulletin flushed and closed under its temporary name, to take its
  // place at the run's commit. Its name stays among the pending ones: a
  // signal before the commit removes it.
  Status Stage(int fd) {
    const std::string temporary_path = std::move(temporary_path_);
    temporary_path_.clear();
    const int slot = pending_slot_;
    pending_slot_ = -1;
    if (const int error = CloseFile(fd); error != 0) {
      (void)g_posix_calls.unlink(temporary_path.c_str());
      ForgetPendingReplacement(slot);
      return Error(DosErrorOfErrno(error, HostOperation::kClose), "closing");
    }
    staged_->AddReplacement(temporary_path, host_path_);
    return Status::Ok();
  }

  // Closing a bulletin written aside: the flush runs on a flushing thread, and the bulletin takes its
  // place (renamed over the path) when the flush has ended and everything
  // held before it is done. Errors are the ones Close would give, at their turn.
  Status CloseHeld() {
    struct Commit {
      int fd;
      std::string temporary_path;
      std::string host_path;
      int pending_slot;
      std::shared_ptr<ReplacedFileReleaser> releaser;
      std::shared_ptr<HeldFileEffects> held;
      std::shared_ptr<FolderSyncs> folders;
      std::shared_ptr<StepFlush> step_flush;  // may be under way, on the descriptor
      StagedChanges* staged;                   // none: the bulletin takes its place now
      DosError error;  // the error of a failed close, its code filled in
      DosError Failed(int code) const {
        DosError failed = error;
        failed.code = code;
        return failed;
      }
    };
    auto commit = std::make_shared<Commit>(Commit{fd_, std::move(temporary_path_), host_path_, pending_slot_,
                                                  releaser_, held_, folders_, writeback_.TakeStepFlush(),
                                                  staged_, Error(kDiskWriteError, "closing")});
    fd_ = -1;
    temporary_path_.clear();
    pending_slot_ = -1;
    held_->bulletin_paths.push_back(host_path_);
    return held_->effects->PublishAfterFlush(
        [commit]() -> Status {
          int error = commit->step_flush != nullptr ? commit->step_flush->Wait() : 0;
          if (error == 0) error = FlushBulletin(commit->fd);
          if (error != 0) return commit->Failed(DosErrorOfErrno(error, HostOperation::kClose));
          return Status::Ok();
        },
        [commit]() -> Status {
          commit->held->Forget(commit->host_path);
          if (commit->staged != nullptr) {
            const int fd = commit->fd;
            commit->fd = -1;
            if (const int error = CloseFile(fd); error != 0) {
              (void)g_posix_calls.unlink(commit->temporary_path.c_str());
              ForgetPendingReplacement(commit->pending_slot);
              return commit->Failed(DosErrorOfErrno(error, HostOperation::kClose));
            }
            commit->staged->AddReplacement(commit->temporary_path, commit->host_path);
            return Status::Ok();
          }
          const std::optional<ReplacementFailure> failed =
              PutReplacementInPlace(commit->fd, commit->temporary_path, commit->host_path,
                                    BulletinRename(commit->releaser), *commit->folders);
          commit->fd = -1;
          ForgetPendingReplacement(commit->pending_slot);
          if (failed) return commit->Failed(DosErrorOfReplacementFailure(*failed));
          return Status::Ok();
        },
        [commit] {
          if (commit->step_flush != nullptr) (void)commit->step_flush->Wait();
          AbandonReplacement(commit->fd, commit->temporary_path);
          ForgetPendingReplacement(commit->pending_slot);
          commit->held->Forget(commit->host_path);
        });
  }

  int fd_;
  std::string host_path_;       // the path on the host (of the file it replaces, for a replacement)
  std::string temporary_path_;  // where a replacement is written until Close
  int pending_slot_;            // its slot among the pending replacements, or -1
  std::shared_ptr<ReplacedFileReleaser> releaser_;
  std::shared_ptr<FolderSyncs> folders_;   // where a replacement's folder waits for its sync
  StagedChanges* staged_;                  // where a replacement waits for the run's commit, if it does
  WritebackSteps writeback_;               // a replacement's bytes sent and flushed ahead
  std::shared_ptr<HeldFileEffects> held_;  // when the run holds its effects
  bool writes_held_ = false;               // some write waits (or waited) in them
  bool identity_known_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { (void)CloseFile(fd_); }
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<File> MakePosixFile(std::string_view dos_path, int fd, const std::string& host_path,
                                    std::shared_ptr<HeldFileEffects> held) {
  return std::make_unique<PosixFile>(std::string(dos_path), fd, host_path, std::move(held));
}

std::unique_ptr<File> MakePosixReplacement(std::string_view dos_path, int fd, const std::string& host_path,
                                           std::shared_ptr<HeldFileEffects> held, std::string temporary_path,
                                           std::shared_ptr<ReplacedFileReleaser> releaser,
                                           std::shared_ptr<FolderSyncs> folders) {
  return std::make_unique<PosixFile>(std::string(dos_path), fd, host_path, std::move(held),
                                     std::move(temporary_path), std::move(releaser), std::move(folders));
}

Result<std::unique_ptr<File>> CreateInPlace(std::string_view dos_path, const std::string& host_path,
                                            const std::shared_ptr<HeldFileEffects>& held) {
  const int fd = OpenFile(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return HostError(DosErrorOfErrno(errno, HostOperation::kOpen), "creating", dos_path, host_path);
  return MakePosixFile(dos_path, fd, host_path, held);
}

Result<int> OpenRegular(std::string_view dos_path, const std::string& host_path, int flags) {
  const int fd = OpenFile(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return HostError(DosErrorOfErrno(errno, HostOperation::kOpen), "opening", dos_path, host_path);
  struct stat info;
  if (g_posix_calls.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    (void)CloseFile(fd);
    return HostError(kAccessDenied, "opening", dos_path, host_path, "it is not a regular file");
  }
  const int status_flags = g_posix_calls.get_status_flags(fd);
  if (status_flags < 0 || g_posix_calls.set_status_flags(fd, status_flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    (void)CloseFile(fd);
    return HostError(DosErrorOfErrno(error, HostOperation::kOpen), "opening", dos_path, host_path);
  }
  return fd;
}

std::unique_ptr<FileLock> MakePosixFileLock(int fd) { return std::make_unique<PosixFileLock>(fd); }

}  // namespace quorix
