// A set of threads that take jobs from one queue, in the order given. The
// threads are started through work/thread_start.h: small stacks, the run's
// signals left to the main thread. Fewer threads start when the system
// refuses more; with none at all, Submit says so and the caller does the job
// itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "work/thread_start.h"

namespace quorix {

class JobThreads {
 public:
  // A job must not let an exception out.
  using Job = std::function<void()>;
  // One more thread when a job comes and every thread started has a job,
  // or one more with each job; in both, up to as many as wanted.
  enum class Start { kAsNeeded, kWithEachJob };
  // What becomes of jobs still queued when the threads stop.
  enum class Stop { kDropQueued, kFinishQueued };

  JobThreads(unsigned threads, Start start, Stop stop);
  // Stops the threads as `stop` says and waits for them.
  ~JobThreads();
  JobThreads(const JobThreads&) = delete;
  JobThreads& operator=(const JobThreads&) = delete;

  // Queues the job; false, with the job dropped, when no thread runs jobs
  // or there is no memory to queue it.
  bool Submit(Job job);
  // The threads started so far.
  std::size_t size() const;

 private:
  // Starts one more thread; false when the system refuses it. Under the lock.
  bool StartThread();
  void Work();

  const unsigned wanted_;
  const Start start_;
  const Stop stop_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> queue_;
  std::size_t running_ = 0;  // jobs taken from the queue and not yet ended
  bool stopping_ = false;
  bool refused_ = false;  // the system refused a thread: no more are tried
  std::vector<std::unique_ptr<StartedThread>> threads_;
};

}  // namespace quorix
