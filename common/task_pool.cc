/*
 * Runs jobs on a fixed set of threads. Submit queues a job, a worker takes the oldest and runs it
 * outside the lock, and Wait blocks until done_ is set. One mutex guards the queue, stopping_ and
 * done_.
 */
#include "common/task_pool.h"

#include "common/thread_signals.h"

#include <system_error>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

namespace quorix {

unsigned UsableCores() {
  unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const auto count = static_cast<unsigned>(CPU_COUNT(&allowed));
    // Lowers the count to the cores this process may run on; 0 means unknown.
    if (count > 0 && (cores == 0 || count < cores)) cores = count;
  }
#endif
  return cores;
}

TaskPool::TaskPool(unsigned threads) {
  const RunSignalsHeld signals_to_the_main_thread;
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // The pool goes on with the threads it got.
      break;
    }
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Jobs not yet started are dropped; running ones finish before the join.
    queue_.clear();
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TaskPool::Submit(std::shared_ptr<Job> job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  work_ready_.notify_one();
}

void TaskPool::Wait(const Job& job) {
  {
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [&] { return job.done_; });
  }
  // Read without the lock: the worker stores failure_ before setting done_ under the mutex.
  if (job.failure_) std::rethrow_exception(job.failure_);
}

void TaskPool::WaitAndDrop(const Job& job) noexcept {
  try {
    Wait(job);
  } catch (...) {
    // What the job met no longer matters to anyone.
  }
}

void TaskPool::Work() {
  while (true) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      job->Run();
    } catch (...) {
      job->failure_ = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      job->done_ = true;
    }
    job_done_.notify_all();
  }
}

}  // namespace quorix
