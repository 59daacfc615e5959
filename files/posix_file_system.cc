#include "files/posix_file_system.h"

#include "files/directory_cache.h"
#include "files/dos_path.h"
#include "files/held_effects.h"
#include "work/thread_signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorix {

namespace {

std::string JoinHost(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

bool ReadHostDirectory(const std::string& directory, const std::function<void(std::string_view)>& add) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) add(entry->d_name);
  ::closedir(dir);
  return true;
}

// The cache key of a host directory: its device and inode, the same however
// the path is spelt. Nothing when the directory cannot be examined.
std::optional<std::string> DirectoryKey(const std::string& host_dir) {
  struct stat info;
  if (::stat(host_dir.c_str(), &info) != 0) return std::nullopt;
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// The entry of `directory` that stands for `name` (PickDosEntry, or
// PickDosSearchEntry for a search). An exact match is found without reading
// the directory, and so is the name in capitals: of all the spellings of a
// name it is the first in byte order. Otherwise the listing comes from the
// cache, read once.
std::optional<std::string> FindEntry(const std::string& directory, std::string_view name, bool search,
                                     DirectoryCache* directories) {
  const std::string host_dir = directory.empty() ? "." : directory;
  struct stat info;
  if (::lstat(JoinHost(host_dir, name).c_str(), &info) == 0) return std::string(name);
  if (!(search && HasDosWildcards(name))) {
    std::string capitals(name);
    for (char& c : capitals) c = FoldDosCase(c);
    if (capitals != name && ::lstat(JoinHost(host_dir, capitals).c_str(), &info) == 0) return capitals;
  }
  if (directories != nullptr) {
    const std::optional<std::string> key = DirectoryKey(host_dir);
    if (!key) return std::nullopt;
    return directories->Find(*key, host_dir, name, search);
  }
  std::vector<std::string> entries;
  if (!ReadHostDirectory(host_dir, [&](std::string_view entry) { entries.emplace_back(entry); })) return std::nullopt;
  return search ? PickDosSearchEntry(entries, name) : PickDosEntry(entries, name);
}

bool IsDirectory(const std::string& host_path) {
  struct stat info;
  return ::stat(host_path.empty() ? "." : host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A host path as an error line shows it: relative ones from the current directory.
std::string ShownHostPath(const std::string& host_path) {
  if (host_path.empty() || host_path.front() == '/') return host_path;
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return host_path;
  return JoinHost(std::string(buffer.data()), host_path);
}

DosError HostError(int code, std::string operation, std::string_view dos_path, const std::string& host_path,
                   std::string detail = {}) {
  DosError error = MakeDosError(code, std::move(operation), std::string(dos_path), std::move(detail));
  error.host_path = ShownHostPath(host_path);
  return error;
}

// The temporary paths of the replacements being written, for a signal
// handler: fixed storage, a slot is filled before it is marked in use.
struct PendingReplacement {
  volatile std::sig_atomic_t in_use = 0;
  std::array<char, 4096> path{};
};
// Room for every bulletin being written or waiting for its flush (at most 65
// of them wait: HeldEffects' default bound).
std::array<PendingReplacement, 80> g_pending_replacements;

// Gives the slot that now holds the path, or -1 (then a signal leaves the file).
int NotePendingReplacement(const std::string& path) {
  for (std::size_t slot = 0; slot < g_pending_replacements.size(); ++slot) {
    PendingReplacement& pending = g_pending_replacements[slot];
    if (pending.in_use != 0 || path.size() >= pending.path.size()) continue;
    std::copy(path.begin(), path.end(), pending.path.begin());
    pending.path[path.size()] = '\0';
    pending.in_use = 1;
    return static_cast<int>(slot);
  }
  return -1;
}

void ForgetPendingReplacement(int slot) {
  if (slot >= 0) g_pending_replacements[static_cast<std::size_t>(slot)].in_use = 0;
}

}  // namespace

// Closes, on a thread of its own, descriptors of files that a replacement
// has just unlinked: the last close of a large file frees its blocks, which
// takes a while and need not hold up the run. Nothing waits for it but the
// end of the run; if no thread can be started, the close happens at once.
class ReplacedFileReleaser {
 public:
  ReplacedFileReleaser() = default;
  ReplacedFileReleaser(const ReplacedFileReleaser&) = delete;
  ReplacedFileReleaser& operator=(const ReplacedFileReleaser&) = delete;
  ~ReplacedFileReleaser() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_one();
    if (worker_.joinable()) worker_.join();
    for (const int fd : queue_) ::close(fd);
  }

  void Release(int fd) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!worker_.joinable() && !failed_) {
        try {
          const RunSignalsHeld signals_to_the_main_thread;
          worker_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
          failed_ = true;
        }
      }
      if (!failed_) {
        queue_.push_back(fd);
        fd = -1;
      }
    }
    if (fd >= 0) {
      ::close(fd);
    } else {
      ready_.notify_one();
    }
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const int fd = queue_.front();
      queue_.pop_front();
      lock.unlock();
      ::close(fd);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<int> queue_;
  bool stopping_ = false;
  bool failed_ = false;
  std::thread worker_;
};

namespace {

// Replaced files smaller than this are let go at once: freeing them is quick.
constexpr off_t kReleaseLaterBytes = off_t{4} << 20;
// A replacement's written data is sent on to the disk in steps of this many
// bytes while the rest is being written, so that Close waits for less.
constexpr std::uint64_t kWritebackStepBytes = std::uint64_t{2} << 20;
// And flushed to the disk in steps of this many bytes, each on a thread of its
// own while the writing goes on: a disk caches what it is sent, and the flush
// in Close then waits for the last step's share only.
constexpr std::uint64_t kFlushStepBytes = std::uint64_t{4} << 20;

// A flush of a replacement's bytes so far, running beside the writing. Its
// failure is the replacement's: the flush in Close no longer sees an error
// that one before it met.
class StepFlush {
 public:
  StepFlush() = default;
  ~StepFlush() { Wait(); }
  StepFlush(const StepFlush&) = delete;
  StepFlush& operator=(const StepFlush&) = delete;

  // Starts flushing `fd`; false while a step is still under way or when no
  // thread could be started (a later step, or the flush in Close, then does it).
  bool Start(int fd) {
    if (!done_.load(std::memory_order_acquire)) return false;
    Wait();
    done_.store(false, std::memory_order_relaxed);
    try {
      const RunSignalsHeld signals_to_the_main_thread;
      thread_ = std::thread([this, fd] {
        if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EINTR) {
          failed_errno_.store(errno, std::memory_order_relaxed);
        }
        done_.store(true, std::memory_order_release);
      });
    } catch (const std::system_error&) {
      done_.store(true, std::memory_order_relaxed);
      return false;
    }
    return true;
  }
  // Waits for the step under way; gives the errno of the first step that failed, or 0.
  int Wait() {
    if (thread_.joinable()) thread_.join();
    return failed_errno_.load(std::memory_order_relaxed);
  }

 private:
  std::thread thread_;
  std::atomic<bool> done_{true};
  std::atomic<int> failed_errno_{0};
};

// Holds the replaced file open across the rename when it is large, so that
// freeing its blocks happens at the releaser's close instead of in rename.
int HoldReplacedFile(const std::string& host_path) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kReleaseLaterBytes) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// What the file system holds in a run's held effects: bulletins waiting for
// their flush to take their place, and records written in place meanwhile.
// Main thread only, as the effects are.
struct HeldFileEffects {
  struct Range {
    dev_t device;
    ino_t inode;
    std::uint64_t begin;
    std::uint64_t end;
    bool operator==(const Range&) const = default;
  };

  HeldEffects* effects = nullptr;
  // The thread that holds the effects. Workers read files the run does not
  // write (logs, the catalogue, the user file): on their threads nothing is
  // held or waited for.
  std::thread::id owner;
  std::vector<std::string> bulletin_paths;  // host paths, one entry per bulletin held
  std::vector<Range> writes;                // held writes, by file and bytes

  bool OnOwner() const { return std::this_thread::get_id() == owner; }
  bool WritesHeld() const { return OnOwner() && !writes.empty(); }

  bool Holds(const std::string& host_path) const {
    return std::find(bulletin_paths.begin(), bulletin_paths.end(), host_path) != bulletin_paths.end();
  }
  void Forget(const std::string& host_path) {
    const auto found = std::find(bulletin_paths.begin(), bulletin_paths.end(), host_path);
    if (found != bulletin_paths.end()) bulletin_paths.erase(found);
  }
  void Forget(const Range& range) {
    const auto found = std::find(writes.begin(), writes.end(), range);
    if (found != writes.end()) writes.erase(found);
  }
  bool Overlaps(dev_t device, ino_t inode, std::uint64_t begin, std::uint64_t end) const {
    return std::any_of(writes.begin(), writes.end(), [&](const Range& range) {
      return range.device == device && range.inode == inode && range.begin < end && begin < range.end;
    });
  }
};

namespace {

// A file open on the host. One made by CreateWhole is written under a
// temporary name beside its path: Close puts it in place, and destroying it
// unclosed removes it.
class PosixFile : public File {
 public:
  PosixFile(std::string name, int fd, std::string host_path, std::shared_ptr<HeldFileEffects> held,
            std::string temporary_path = {}, std::shared_ptr<ReplacedFileReleaser> releaser = nullptr)
      : File(std::move(name)),
        fd_(fd),
        host_path_(std::move(host_path)),
        temporary_path_(std::move(temporary_path)),
        pending_slot_(temporary_path_.empty() ? -1 : NotePendingReplacement(temporary_path_)),
        releaser_(std::move(releaser)),
        held_(held != nullptr && held->effects != nullptr ? std::move(held) : nullptr) {}
  ~PosixFile() override {
    if (step_flush_ != nullptr) step_flush_->Wait();  // it flushes the descriptor
    if (fd_ >= 0) {
      if (writes_held_) {
        // Its held writes still need the descriptor.
        const int fd = fd_;
        (void)held_->effects->DoOrHold([fd] { ::close(fd); return Status::Ok(); }, [fd] { ::close(fd); });
      } else {
        ::close(fd_);
      }
    }
    if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
    ForgetPendingReplacement(pending_slot_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Result<std::size_t> Read(std::span<std::byte> buffer) override {
    if (held_ != nullptr && held_->WritesHeld()) QX_TRY(SettleHeldWrites(buffer.size()));
    return ReadFully(buffer, [this](std::byte* into, std::size_t count, std::uint64_t) {
      return ::read(fd_, into, count);
    });
  }

  // Not while writes to it are held: those are done on the main thread.
  bool ReadsAtOffsets() const override { return !writes_held_ && (held_ == nullptr || !held_->WritesHeld()); }
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::byte> buffer) override {
    return ReadFully(buffer, [this, offset](std::byte* into, std::size_t count, std::uint64_t done) {
      return ::pread(fd_, into, count, static_cast<off_t>(offset + done));
    });
  }

  Status Write(std::span<const std::byte> bytes) override {
    if (held_ != nullptr && temporary_path_.empty() && held_->OnOwner() && held_->effects->holding()) {
      return HoldWrite(bytes);
    }
    std::size_t total = 0;
    while (total < bytes.size()) {
      const ssize_t put = ::write(fd_, bytes.data() + total, bytes.size() - total);
      if (put < 0) {
        if (errno == EINTR) continue;
        return Error(DosErrorOfErrno(errno, HostOperation::kWrite), "writing");
      }
      total += static_cast<std::size_t>(put);
    }
    if (!temporary_path_.empty()) StartWriteback(bytes.size());
    return Status::Ok();
  }

  Status Seek(std::uint64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Error(kReadBeyondEnd, "seeking in");
    return Status::Ok();
  }

  Result<std::uint64_t> Size() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return Error(kReadBeyondEnd, "reading");
    // Held writes that would make the file longer are done first.
    if (held_ != nullptr && held_->WritesHeld() &&
        held_->Overlaps(info.st_dev, info.st_ino, static_cast<std::uint64_t>(info.st_size), ~std::uint64_t{0})) {
      QX_TRY(held_->effects->WaitForAll());
      if (::fstat(fd_, &info) != 0) return Error(kReadBeyondEnd, "reading");
    }
    return static_cast<std::uint64_t>(info.st_size);
  }

  Result<PackedDateTime> TimeStamp() override {
    if (held_ != nullptr && held_->WritesHeld()) QX_TRY(SettleHeldWrites(~std::uint64_t{0}));
    struct stat info;
    if (::fstat(fd_, &info) != 0) return Error(kReadBeyondEnd, "reading the time of");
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
      return held_->effects->DoOrHold([fd, error = Error(kDiskWriteError, "closing")]() mutable -> Status {
        if (::close(fd) != 0 && errno != EINTR) {
          error.code = DosErrorOfErrno(errno, HostOperation::kClose);
          return error;
        }
        return Status::Ok();
      }, [fd] { ::close(fd); });
    }
    // A replacement reaches the disk before it takes the old file's place.
    if (!temporary_path_.empty()) {
      int error = step_flush_ != nullptr ? step_flush_->Wait() : 0;
      if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EINTR) error = errno;
      if (error != 0) {
        ::close(fd);
        return Error(DosErrorOfErrno(error, HostOperation::kClose), "closing");
      }
    }
    if (::close(fd) != 0 && errno != EINTR) return Error(DosErrorOfErrno(errno, HostOperation::kClose), "closing");
    if (!temporary_path_.empty()) {
      const int replaced = releaser_ != nullptr ? HoldReplacedFile(host_path_) : -1;
      if (::rename(temporary_path_.c_str(), host_path_.c_str()) != 0) {
        const int error = errno;
        if (replaced >= 0) ::close(replaced);
        return Error(DosErrorOfErrno(error, HostOperation::kWrite), "closing");
      }
      if (replaced >= 0) releaser_->Release(replaced);
      temporary_path_.clear();
      ForgetPendingReplacement(pending_slot_);
      pending_slot_ = -1;
    }
    return Status::Ok();
  }

 private:
  DosError Error(int code, const char* operation) const { return HostError(code, operation, name(), host_path_); }

  // Reads until the buffer is full or the file ends; `read_some` makes one
  // system call for the bytes after the first `done`.
  template <typename ReadSome>
  Result<std::size_t> ReadFully(std::span<std::byte> buffer, ReadSome read_some) {
    std::size_t total = 0;
    while (total < buffer.size()) {
      const ssize_t got = read_some(buffer.data() + total, buffer.size() - total, std::uint64_t{total});
      if (got < 0) {
        if (errno == EINTR) continue;
        return Error(DosErrorOfErrno(errno, HostOperation::kRead), "reading");
      }
      if (got == 0) break;
      total += static_cast<std::size_t>(got);
    }
    return total;
  }

  // The device and inode of the open file, for the held writes' ranges.
  bool KnowIdentity() {
    if (identity_known_) return true;
    struct stat info;
    if (::fstat(fd_, &info) != 0) return false;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    identity_known_ = true;
    return true;
  }

  // Before reading `length` bytes at the position (or asking what the whole
  // file is like): held writes to those bytes are done first.
  Status SettleHeldWrites(std::uint64_t length) {
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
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
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0 || !KnowIdentity()) return Error(DosErrorOfErrno(errno, HostOperation::kWrite), "writing");
    const auto begin = static_cast<std::uint64_t>(position);
    if (::lseek(fd_, static_cast<off_t>(begin + bytes.size()), SEEK_SET) < 0) {
      return Error(DosErrorOfErrno(errno, HostOperation::kWrite), "writing");
    }
    const HeldFileEffects::Range range{device_, inode_, begin, begin + bytes.size()};
    held_->writes.push_back(range);
    writes_held_ = true;
    std::vector<std::byte> data(bytes.begin(), bytes.end());
    const std::size_t size = data.size();
    return held_->effects->DoOrHold(
        [held = held_, range, fd = fd_, data = std::move(data), error = Error(kDiskWriteError, "writing")]() mutable {
          held->Forget(range);
          std::size_t total = 0;
          while (total < data.size()) {
            const ssize_t put = ::pwrite(fd, data.data() + total, data.size() - total,
                                         static_cast<off_t>(range.begin + total));
            if (put < 0) {
              if (errno == EINTR) continue;
              error.code = DosErrorOfErrno(errno, HostOperation::kWrite);
              return Status(std::move(error));
            }
            total += static_cast<std::size_t>(put);
          }
          return Status::Ok();
        },
        [held = held_, range] { held->Forget(range); }, size);
  }

  // Closing a bulletin written aside: the flush runs on a flushing thread, and the bulletin takes its
  // place (renamed over the path) when the flush has ended and everything
  // held before it is done. Errors are the ones Close would give, at their turn.
  Status CloseHeld() {
    const int fd = fd_;
    fd_ = -1;
    struct Commit {
      int fd;
      std::string temporary_path;
      std::string host_path;
      int pending_slot;
      std::shared_ptr<ReplacedFileReleaser> releaser;
      std::shared_ptr<HeldFileEffects> held;
      std::shared_ptr<StepFlush> step_flush;  // may be under way, on the descriptor
      DosError error;  // the error of a failed close, its code filled in
      DosError Failed(int error_number, HostOperation operation) const {
        DosError failed = error;
        failed.code = DosErrorOfErrno(error_number, operation);
        return failed;
      }
      void RemoveTemporary() const {
        ::unlink(temporary_path.c_str());
        ForgetPendingReplacement(pending_slot);
      }
      void Discard() const {
        if (step_flush != nullptr) step_flush->Wait();
        ::close(fd);
        RemoveTemporary();
        held->Forget(host_path);
      }
    };
    auto commit = std::make_shared<Commit>(Commit{fd, std::move(temporary_path_), host_path_, pending_slot_,
                                                  releaser_, held_, std::move(step_flush_),
                                                  Error(kDiskWriteError, "closing")});
    temporary_path_.clear();
    pending_slot_ = -1;
    held_->bulletin_paths.push_back(host_path_);
    return held_->effects->PublishAfterFlush(
        [commit]() -> Status {
          if (commit->step_flush != nullptr) {
            if (const int step_error = commit->step_flush->Wait(); step_error != 0) {
              return commit->Failed(step_error, HostOperation::kClose);
            }
          }
          if (::fsync(commit->fd) != 0 && errno != EINVAL && errno != EINTR) {
            return commit->Failed(errno, HostOperation::kClose);
          }
          return Status::Ok();
        },
        [commit]() -> Status {
          const int fd = commit->fd;
          commit->fd = -1;
          commit->held->Forget(commit->host_path);
          if (::close(fd) != 0 && errno != EINTR) {
            DosError failed = commit->Failed(errno, HostOperation::kClose);
            commit->RemoveTemporary();
            return failed;
          }
          const int replaced = commit->releaser != nullptr ? HoldReplacedFile(commit->host_path) : -1;
          if (::rename(commit->temporary_path.c_str(), commit->host_path.c_str()) != 0) {
            DosError failed = commit->Failed(errno, HostOperation::kWrite);
            if (replaced >= 0) ::close(replaced);
            commit->RemoveTemporary();
            return failed;
          }
          if (replaced >= 0) commit->releaser->Release(replaced);
          ForgetPendingReplacement(commit->pending_slot);
          return Status::Ok();
        },
        [commit] { commit->Discard(); });
  }

  // Asks the system to start writing what has piled up, without waiting: the
  // flush in Close then finds most of it on the disk. Errors show there.
  void StartWriteback(std::size_t written) {
#ifdef __linux__
    unsent_bytes_ += written;
    if (unsent_bytes_ < kWritebackStepBytes) return;
    (void)::sync_file_range(fd_, static_cast<off_t>(sent_bytes_), static_cast<off_t>(unsent_bytes_),
                            SYNC_FILE_RANGE_WRITE);
    sent_bytes_ += unsent_bytes_;
    unsent_bytes_ = 0;
    if (sent_bytes_ - flushed_bytes_ >= kFlushStepBytes) {
      if (step_flush_ == nullptr) step_flush_ = std::make_shared<StepFlush>();
      if (step_flush_->Start(fd_)) flushed_bytes_ = sent_bytes_;
    }
#else
    (void)written;
#endif
  }

  int fd_;
  std::string host_path_;       // the path on the host (of the file it replaces, for a replacement)
  std::string temporary_path_;  // where a replacement is written until Close
  int pending_slot_;            // its slot among the pending replacements, or -1
  std::shared_ptr<ReplacedFileReleaser> releaser_;
  std::uint64_t sent_bytes_ = 0;    // written and sent on to the disk
  std::uint64_t unsent_bytes_ = 0;  // written since
  std::uint64_t flushed_bytes_ = 0;  // sent and handed to a step flush
  std::shared_ptr<StepFlush> step_flush_;  // made at the first step
  std::shared_ptr<HeldFileEffects> held_;  // when the run holds its effects
  bool writes_held_ = false;               // some write waits (or waited) in them
  bool identity_known_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Opens the host file for writing in place, truncated (made when missing).
Result<std::unique_ptr<File>> CreateInPlace(std::string_view dos_path, const std::string& host_path,
                                            const std::shared_ptr<HeldFileEffects>& held) {
  const int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return HostError(DosErrorOfErrno(errno, HostOperation::kOpen), "creating", dos_path, host_path);
  return std::unique_ptr<File>(new PosixFile(std::string(dos_path), fd, host_path, held));
}

// Makes a new empty file under a name of its own in `directory`, with the
// permissions a new file gets; gives its descriptor and path, or the errno.
std::pair<int, std::string> CreateTemporary(const std::string& directory) {
  std::string path = JoinHost(directory.empty() ? "." : directory, ".quorix-XXXXXX");
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return {-errno, {}};
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(fd, 0644 & ~mask);
  return {fd, path};
}

class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { ::close(fd_); }
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;

 private:
  int fd_;
};

// Opens an existing file without waiting on a FIFO or device, and refuses
// anything but a regular file (error 5); the descriptor then blocks as usual.
Result<int> OpenRegular(std::string_view dos_path, const std::string& host_path, int flags) {
  const int fd = ::open(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return HostError(DosErrorOfErrno(errno, HostOperation::kOpen), "opening", dos_path, host_path);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return HostError(kAccessDenied, "opening", dos_path, host_path, "it is not a regular file");
  }
  const int status_flags = ::fcntl(fd, F_GETFL);
  if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return HostError(DosErrorOfErrno(error, HostOperation::kOpen), "opening", dos_path, host_path);
  }
  return fd;
}

}  // namespace

void DiscardUnfinishedReplacements() {
  for (PendingReplacement& pending : g_pending_replacements) {
    if (pending.in_use != 0) ::unlink(pending.path.data());
  }
}

int DosErrorOfErrno(int error_number, HostOperation operation) {
  switch (error_number) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBADF: return kAccessDenied;
    case ENOMEM: return kHeapAllocationFailed;
    default: break;
  }
  switch (operation) {
    case HostOperation::kOpen:
      return error_number == ENOSPC || error_number == EDQUOT || error_number == EIO ? kDiskWriteError
                                                                                    : kAccessDenied;
    case HostOperation::kRead: return kReadBeyondEnd;
    case HostOperation::kWrite:
    case HostOperation::kClose: return kDiskWriteError;
  }
  return kAccessDenied;
}

Result<ResolvedPath> ResolveDosPath(std::string_view dos_path, const DriveTable& drives,
                                    PathUse use, DirectoryCache* directories) {
  const std::string named(dos_path);
  const ParsedDosPath parsed = ParseDosPath(dos_path);
  std::string directory;  // host directory resolved so far; empty = current directory
  if (parsed.drive) {
    const char letter = *parsed.drive;
    const auto mapped = drives ? drives(letter) : std::nullopt;
    if (!mapped) {
      return MakeDosError(kPathNotFound, "opening", named,
                          std::string("drive ") + letter + ": is not mapped; set " + DriveVariable(letter) +
                              " to a host directory");
    }
    directory = *mapped;
    if (directory.empty()) directory = "/";
  } else if (parsed.from_root) {
    directory = "/";
  }

  const std::vector<std::string>& components = parsed.components;
  const auto operation = use == PathUse::kCreate ? "creating" : use == PathUse::kSearch ? "searching" : "opening";
  if (components.empty()) return MakeDosError(kPathNotFound, operation, named);
  // A path that ends in a separator names no file: a search finds nothing.
  if (parsed.ends_in_separator) {
    if (use == PathUse::kSearch) return ResolvedPath{};
    return MakeDosError(use == PathUse::kOpen ? kFileNotFound : kPathNotFound, operation, named);
  }

  // The host path of an error: what was found so far, the rest as written.
  const auto missing = [&](const std::string& found, std::size_t rest) {
    std::string host_path = found;
    for (std::size_t k = rest; k < components.size(); ++k) host_path = JoinHost(host_path, components[k]);
    return HostError(kPathNotFound, operation, dos_path, host_path);
  };
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const auto entry = FindEntry(directory, components[i], false, directories);
    if (!entry) return missing(directory, i);
    directory = JoinHost(directory, *entry);
    if (!IsDirectory(directory)) return missing(directory, i + 1);
  }
  if (!IsDirectory(directory)) return missing(directory, components.size() - 1);

  ResolvedPath resolved;
  resolved.directory = directory;
  const auto entry = FindEntry(directory, components.back(), use == PathUse::kSearch, directories);
  resolved.exists = entry.has_value();
  resolved.entry_name = entry ? *entry : std::string(components.back());
  resolved.host_path = JoinHost(directory.empty() ? "" : directory, resolved.entry_name);
  if (!resolved.exists && use == PathUse::kOpen) {
    return HostError(kFileNotFound, operation, dos_path, resolved.host_path);
  }
  return resolved;
}

PosixFileSystem::PosixFileSystem(DriveTable drives)
    : drives_(std::move(drives)),
      directories_(std::make_unique<DirectoryCache>(ReadHostDirectory)),
      releaser_(std::make_shared<ReplacedFileReleaser>()),
      held_(std::make_shared<HeldFileEffects>()) {}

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
  return std::unique_ptr<File>(new PosixFile(std::string(dos_path), fd, resolved.host_path, held_));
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
  const bool replaces = resolved.exists && ::lstat(resolved.host_path.c_str(), &old) == 0;
  // A device, FIFO or symbolic link (or a file with more names than one) is
  // the sysop's own arrangement: it is written through, as it always was. A
  // bulletin the run may not write stays refused, as it always was.
  if (replaces && (!S_ISREG(old.st_mode) || old.st_nlink > 1 ||
                   ::faccessat(AT_FDCWD, resolved.host_path.c_str(), W_OK, AT_EACCESS) != 0)) {
    QX_TRY(SettleHeldEffects());  // its truncation is seen at once
    return CreateInPlace(dos_path, resolved.host_path, held_);
  }
  // No signal between making the temporary file and noting it for removal.
  const RunSignalsHeld held;
  const auto [fd, temporary_path] = CreateTemporary(resolved.directory);
  if (fd < 0) {
    // A folder that takes no new file may still hold a writable bulletin.
    if (replaces) {
      QX_TRY(SettleHeldEffects());
      return CreateInPlace(dos_path, resolved.host_path, held_);
    }
    return HostError(DosErrorOfErrno(-fd, HostOperation::kOpen), "creating", dos_path, resolved.host_path);
  }
  if (replaces) {
    (void)::fchmod(fd, old.st_mode & 07777);
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  // The name is in the directory once Close puts the file in place. Only a
  // large old file is worth holding open across the rename.
  const bool release_later = replaces && old.st_size >= kReleaseLaterBytes;
  return Created(resolved, std::unique_ptr<File>(new PosixFile(std::string(dos_path), fd, resolved.host_path, held_,
                                                               temporary_path, release_later ? releaser_ : nullptr)));
}

Result<std::unique_ptr<FileLock>> PosixFileSystem::LockFile(std::string_view dos_path) {
  QX_ASSIGN_OR_RETURN(ResolvedPath resolved, Resolve(dos_path, PathUse::kOpen));
  QX_ASSIGN_OR_RETURN(const int fd, OpenRegular(dos_path, resolved.host_path, O_RDONLY));
  auto lock = std::make_unique<PosixFileLock>(fd);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      return HostError(kSharingViolation, std::string(kLockingOperation), dos_path, resolved.host_path);
    }
    // A file system without locks runs unlocked, as before there were locks.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) break;
    return HostError(DosErrorOfErrno(errno, HostOperation::kOpen), std::string(kLockingOperation), dos_path,
                     resolved.host_path);
  }
  return std::unique_ptr<FileLock>(std::move(lock));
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
      error.detail = "a directory on the way does not exist";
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
  if (::unlink(resolved.host_path.c_str()) != 0) {
    return HostError(DosErrorOfErrno(errno, HostOperation::kOpen), "deleting", dos_path, resolved.host_path);
  }
  if (const auto key = DirectoryKey(resolved.directory.empty() ? "." : resolved.directory)) {
    directories_->Removed(*key, resolved.entry_name);
  }
  return Status::Ok();
}

}  // namespace quorix
