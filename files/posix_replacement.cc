#include "files/posix_replacement.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include "files/posix_calls.h"
#include "files/posix_file_system.h"
#include "files/posix_io.h"
#include "files/posix_lookup.h"

namespace quorix {

namespace {

// The temporary paths of the replacements being written, for a signal
// handler: fixed storage, a slot is filled before it is marked in use.
struct PendingReplacement {
  volatile std::sig_atomic_t in_use = 0;
  std::array<char, 4096> path{};
};
// Room for every bulletin of a run: they wait under their temporary names
// for the run's commit (255 node bulletins and the system's own).
std::array<PendingReplacement, 320> g_pending_replacements;

// A replacement's written data is sent on to the disk in steps of this many
// bytes while the rest is being written, so that Close waits for less.
constexpr std::uint64_t kWritebackStepBytes = std::uint64_t{2} << 20;
// And flushed to the disk in steps of this many bytes, each on a thread of its
// own while the writing goes on: a disk caches what it is sent, and the flush
// in Close then waits for the last step's share only.
constexpr std::uint64_t kFlushStepBytes = std::uint64_t{4} << 20;

}  // namespace

std::pair<int, std::string> CreateTemporary(const std::string& directory) {
  std::string path = JoinHost(directory.empty() ? "." : directory, ".quorix-XXXXXX");
  const int fd = g_posix_calls.mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return {-errno, {}};
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)g_posix_calls.fchmod(fd, 0644 & ~mask);
  return {fd, path};
}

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

void ForgetPendingReplacement(const std::string& path) {
  for (PendingReplacement& pending : g_pending_replacements) {
    if (pending.in_use != 0 && path == pending.path.data()) pending.in_use = 0;
  }
}

void ForgetAllPendingReplacements() {
  for (PendingReplacement& pending : g_pending_replacements) pending.in_use = 0;
}

void DiscardUnfinishedReplacements() {
  for (PendingReplacement& pending : g_pending_replacements) {
    if (pending.in_use != 0) g_posix_calls.unlink(pending.path.data());
  }
}

int HoldReplacedFile(const std::string& host_path) {
  const int fd = OpenFile(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (g_posix_calls.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kReleaseLaterBytes) {
    (void)CloseFile(fd);
    return -1;
  }
  return fd;
}

void ReplacedFileReleaser::Release(int fd) {
  if (!thread_.Submit([fd] { (void)CloseFile(fd); })) (void)CloseFile(fd);
}

bool StepFlush::Start(int fd) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (under_way_) return false;
    under_way_ = true;
  }
  const bool started = thread_.Submit([this, fd] {
    const int error = FlushDataToDisk(fd);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (error != 0 && error != EINVAL && failed_errno_ == 0) failed_errno_ = error;
    under_way_ = false;
    ended_.notify_all();
  });
  if (!started) {
    const std::lock_guard<std::mutex> lock(mutex_);
    under_way_ = false;
  }
  return started;
}

int StepFlush::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return !under_way_; });
  return failed_errno_;
}

void WritebackSteps::Written(int fd, std::size_t written) {
  unsent_bytes_ += written;
  if (unsent_bytes_ < kWritebackStepBytes) return;
  if (!g_posix_calls.start_writeback(fd, static_cast<off_t>(sent_bytes_), static_cast<off_t>(unsent_bytes_))) return;
  sent_bytes_ += unsent_bytes_;
  unsent_bytes_ = 0;
  if (sent_bytes_ - flushed_bytes_ >= kFlushStepBytes) {
    if (step_flush_ == nullptr) step_flush_ = std::make_shared<StepFlush>();
    if (step_flush_->Start(fd)) flushed_bytes_ = sent_bytes_;
  }
}

}  // namespace quorix
