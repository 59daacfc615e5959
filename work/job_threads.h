// A set of threads that take jobs from one queue, in the order given. The
// threads leave the run's signals to the main thread (work/thread_signals.h).
// Fewer threads start when the system refuses more; with none at all, Submit
// says so and the caller does the job itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorix {

class JobThreads {
 public:
  // A job must not let an exception out.
  using Job = std::function<void()>;
  // All the threads at once, or one more with each job until there are as many.
  enum class Start { kAtOnce, kWithEachJob };
  // What becomes of jobs still queued when the threads stop.
  enum class Stop { kDropQueued, kFinishQueued };

  JobThreads(unsigned threads, Start start, Stop stop);
  // Stops the threads as `stop` says and waits for them.
  ~JobThreads();
  JobThreads(const JobThreads&) = delete;
  JobThreads& operator=(const JobThreads&) = delete;

  // Queues the job; false, with the job dropped, when no thread runs jobs.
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
  bool stopping_ = false;
  bool refused_ = false;  // the system refused a thread: no more are tried
  std::vector<std::thread> threads_;
};

}  // namespace quorix
