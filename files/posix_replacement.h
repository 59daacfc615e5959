// A bulletin replaced on a POSIX host: the temporary file it is written to,
// the temporary files a signal removes, the flushes in steps while it is
// written, and the releaser of large files it replaces.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "work/job_threads.h"

namespace quorix {

// Replaced files smaller than this are let go at once: freeing them is quick.
inline constexpr off_t kReleaseLaterBytes = off_t{4} << 20;

// Makes a new empty file under a name of its own in `directory`, with the
// permissions a new file gets; gives its descriptor and path, or the errno.
std::pair<int, std::string> CreateTemporary(const std::string& directory);

// Notes a temporary path for DiscardUnfinishedReplacements; gives the slot
// that now holds it, or -1 (then a signal leaves the file).
int NotePendingReplacement(const std::string& path);
void ForgetPendingReplacement(int slot);
// The same by the temporary path, once it has been renamed or removed.
void ForgetPendingReplacement(const std::string& path);
// Once a commit's journal names them: a signal then leaves them for the next
// run to put in place.
void ForgetAllPendingReplacements();

// Holds the replaced file open across the rename when it is large, so that
// freeing its blocks happens at the releaser's close instead of in rename.
// The descriptor, or -1 when the file is small or cannot be opened.
int HoldReplacedFile(const std::string& host_path);

// Closes, on a thread of its own, descriptors of files that a replacement
// has just unlinked: the last close of a large file frees its blocks, which
// takes a while and need not hold up the run. Nothing waits for it but the
// end of the run; if no thread can be started, the close happens at once.
class ReplacedFileReleaser {
 public:
  ReplacedFileReleaser() = default;
  ReplacedFileReleaser(const ReplacedFileReleaser&) = delete;
  ReplacedFileReleaser& operator=(const ReplacedFileReleaser&) = delete;
  ~ReplacedFileReleaser() = default;

  void Release(int fd);

 private:
  JobThreads thread_{1, JobThreads::Start::kWithEachJob, JobThreads::Stop::kFinishQueued};
};

// A flush of a replacement's bytes so far, running beside the writing. Its
// failure is the replacement's: the flush in Close no longer sees an error
// that one before it met.
class StepFlush {
 public:
  StepFlush() = default;
  ~StepFlush() { (void)Wait(); }
  StepFlush(const StepFlush&) = delete;
  StepFlush& operator=(const StepFlush&) = delete;

  // Starts flushing `fd`; false while a step is still under way or when no
  // thread could be started (a later step, or the flush in Close, then does it).
  bool Start(int fd);
  // Waits for the step under way; gives the errno of the first step that failed, or 0.
  int Wait();

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool under_way_ = false;
  int failed_errno_ = 0;
  JobThreads thread_{1, JobThreads::Start::kWithEachJob, JobThreads::Stop::kFinishQueued};  // last: ends first
};

// A replacement's written bytes, sent on to the disk every 2 MiB and flushed
// in steps of 4 MiB while the rest is written (where the platform can send
// them ahead), so that the flush in Close waits for the last step's share only.
class WritebackSteps {
 public:
  // After `written` more bytes went to `fd`.
  void Written(int fd, std::size_t written);
  // The step flush, once one has started; may still be under way.
  const std::shared_ptr<StepFlush>& step_flush() const { return step_flush_; }
  std::shared_ptr<StepFlush> TakeStepFlush() { return std::move(step_flush_); }

 private:
  std::uint64_t sent_bytes_ = 0;     // written and sent on to the disk
  std::uint64_t unsent_bytes_ = 0;   // written since
  std::uint64_t flushed_bytes_ = 0;  // sent and handed to a step flush
  std::shared_ptr<StepFlush> step_flush_;  // made at the first step
};

}  // namespace quorix
