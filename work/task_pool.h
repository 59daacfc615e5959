// Worker threads for a report's work that may run side by side (the nodes'
// log passes, the who-called bulletin's lines). Jobs start in the
// order they are given; whoever gave a job waits for it before using what it
// made, so the run uses results in its own order whatever order they finish in.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "work/job_threads.h"

namespace quorix {

class TaskPool {
 public:
  class Job {
   public:
    virtual ~Job() = default;
    // Runs on a worker thread; touches nothing another thread uses meanwhile.
    virtual void Run() = 0;

   private:
    friend class TaskPool;
    bool done_ = false;            // guarded by the pool's lock
    std::exception_ptr failure_;   // raised again by Wait
  };

  // Up to `threads` workers, started as jobs come: no more than the jobs
  // under way at once. Fewer when the system refuses more; with none, each
  // job runs on the thread that submits it.
  explicit TaskPool(unsigned threads);
  // Drops the jobs not yet started and waits for the running ones.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // The workers asked for: what the work is cut and sized by, however many
  // of them have started.
  std::size_t size() const { return size_; }

  // Only with a size of at least one.
  void Submit(const std::shared_ptr<Job>& job);
  // Marks a job done that was never submitted (it had nothing to do).
  static void MarkDone(Job& job) { job.done_ = true; }
  // Waits until the job has run; a failure it threw (a failed allocation) is
  // thrown here, in the thread that uses the job's result.
  void Wait(const Job& job);
  // Waits until the job has run and lets what it threw go: for jobs still
  // under way when the work that gave them out has already ended or failed.
  void WaitAndDrop(const Job& job) noexcept;

 private:
  void Run(Job& job);

  std::mutex mutex_;  // guards the jobs' done flags
  std::condition_variable job_done_;
  std::size_t size_ = 0;
  // Last, so that the threads stop before what their jobs use goes.
  std::optional<JobThreads> threads_;
};

// Calls part(first, last) over the items 0 to count - 1 cut into consecutive
// parts, one per worker (none smaller than least_part items), and returns
// once every part has run; everything runs here without a pool. A failure
// a part threw is thrown here after the others have ended.
void RunInParts(TaskPool* pool, std::size_t count, std::size_t least_part,
                const std::function<void(std::size_t, std::size_t)>& part);

}  // namespace quorix
