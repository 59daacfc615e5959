#include "files/held_effects.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>
#include "work/job_threads.h"

namespace quorix {

namespace {

// Memory held in effects beyond which the run waits for the oldest flush.
constexpr std::size_t kMaxBytesHeld = std::size_t{32} << 20;

}  // namespace

struct HeldEffects::FlushJob {
  std::function<Status()> work;
  bool done = false;  // under the flushers' mutex
  Status result;
};

// The flushing threads, started as the flushes come.
class HeldEffects::Flushers {
 public:
  explicit Flushers(unsigned threads)
      : threads_(threads, JobThreads::Start::kWithEachJob, JobThreads::Stop::kFinishQueued) {}

  void Start(const std::shared_ptr<FlushJob>& job) {
    try {
      if (threads_.Submit([this, job] { Run(*job); })) return;
    } catch (const std::bad_alloc&) {
      // No memory to hand it over: the flush is never left undone.
    }
    Run(*job);  // no thread: the flush is done here and now, as without any
  }

  bool Done(const FlushJob& job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return job.done;
  }

  void Wait(const FlushJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&job] { return job.done; });
  }

 private:
  void Run(FlushJob& job) {
    Status result;
    try {
      result = job.work();
    } catch (const std::bad_alloc&) {
      // Out of memory on a flushing thread fails the run as on the main thread.
      result = MakeDosError(kHeapAllocationFailed, "", "");
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    job.result = std::move(result);
    job.done = true;
    finished_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable finished_;
  JobThreads threads_;  // last: its threads end before what they use goes
};

HeldEffects::HeldEffects(unsigned flush_threads, std::size_t max_flushes)
    : flushers_(std::make_unique<Flushers>(flush_threads)), max_flushes_(max_flushes == 0 ? 1 : max_flushes) {}

HeldEffects::~HeldEffects() {
  // A run that did not finish leaves what it held undone, as a run stopped
  // at that point would have; the flushes under way end first.
  for (Held& held : held_) {
    if (held.flush) flushers_->Wait(*held.flush);
    if (held.discard) held.discard();
  }
}

Status HeldEffects::DoOrHold(Effect effect, Discard discard, std::size_t bytes) {
  if (!held_.empty()) Advance(false);
  if (failure_) {
    if (discard) discard();
    return *failure_;
  }
  if (held_.empty()) return effect();
  held_.push_back(Held{nullptr, std::move(effect), std::move(discard), bytes});
  bytes_held_ += bytes;
  ++held_count_;
  MakeRoom();
  return failure_ ? Status(*failure_) : Status::Ok();
}

Status HeldEffects::PublishAfterFlush(std::function<Status()> flush, Effect publish, Discard discard) {
  if (!held_.empty()) Advance(false);
  if (failure_) {
    if (discard) discard();
    return *failure_;
  }
  auto job = std::make_shared<FlushJob>();
  job->work = std::move(flush);
  held_.push_back(Held{job, std::move(publish), std::move(discard), 0});
  ++flushes_held_;
  ++held_count_;
  flushers_->Start(job);
  MakeRoom();
  return failure_ ? Status(*failure_) : Status::Ok();
}

Status HeldEffects::DoReadyEffects() {
  if (!held_.empty()) Advance(false);
  return failure_ ? Status(*failure_) : Status::Ok();
}

Status HeldEffects::WaitForAll() {
  Advance(true);
  return failure_ ? Status(*failure_) : Status::Ok();
}

Status HeldEffects::EndRun() {
  Advance(true);
  if (!failure_) return Status::Ok();
  Status failed(std::move(*failure_));
  failure_.reset();
  return failed;
}

void HeldEffects::Advance(bool wait) {
  while (!held_.empty() && !failure_) {
    Held& front = held_.front();
    if (front.flush) {
      if (wait) {
        flushers_->Wait(*front.flush);
      } else if (!flushers_->Done(*front.flush)) {
        return;
      }
    }
    Held done = std::move(front);
    held_.pop_front();
    bytes_held_ -= done.bytes;
    if (done.flush) --flushes_held_;
    if (done.flush && !done.flush->result.ok()) {
      if (done.discard) done.discard();
      Fail(done.flush->result.error());
      return;
    }
    if (const Status status = done.effect(); !status.ok()) Fail(status.error());
  }
}

void HeldEffects::Fail(DosError error) {
  failure_ = std::move(error);
  while (!held_.empty()) {
    Held dropped = std::move(held_.front());
    held_.pop_front();
    if (dropped.flush) flushers_->Wait(*dropped.flush);
    if (dropped.discard) dropped.discard();
  }
  flushes_held_ = 0;
  bytes_held_ = 0;
}

void HeldEffects::MakeRoom() {
  while (!failure_ && !held_.empty() && (flushes_held_ > max_flushes_ || bytes_held_ > kMaxBytesHeld)) {
    // Waits for the front, then does what is ready behind it.
    if (held_.front().flush) flushers_->Wait(*held_.front().flush);
    Advance(false);
  }
}

}  // namespace quorix
