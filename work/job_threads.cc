/*
 * Submit starts threads as needed and queues jobs. Work, the loop on each thread, sleeps until
 * there is a job or a stop. One mutex guards the queue, the running count and the thread list.
 */
#include "work/job_threads.h"

#include <new>
#include <utility>

namespace quorix {

JobThreads::JobThreads(unsigned threads, Start start, Stop stop)
    : wanted_(threads == 0 ? 1 : threads), start_(start), stop_(stop) {}

JobThreads::~JobThreads() {
  std::vector<std::unique_ptr<StartedThread>> threads;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (stop_ == Stop::kDropQueued) queue_.clear();
    // Moved out under the lock but joined after it is released, since each thread needs mutex_ to
    // see stopping_ and leave.
    threads.swap(threads_);
  }
  ready_.notify_all();
  threads.clear();  // waits for each
}

bool JobThreads::Submit(Job job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Queued jobs count too: with 2 threads, 1 running and 1 queued give 2 >= 2, so a third may
    // start; 1 running alone leaves a thread free.
    const bool every_thread_busy = queue_.size() + running_ >= threads_.size();
    if (threads_.size() < wanted_ && !refused_ && (start_ == Start::kWithEachJob || every_thread_busy)) {
      (void)StartThread();
    }
    if (threads_.empty()) return false;
    try {
      queue_.push_back(std::move(job));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  ready_.notify_one();
  return true;
}

std::size_t JobThreads::size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

bool JobThreads::StartThread() {
  try {
    // Room first: a thread once started is always kept.
    threads_.reserve(wanted_);
  } catch (const std::bad_alloc&) {
    refused_ = true;
    return false;
  }
  std::unique_ptr<StartedThread> thread = quorix::StartThread([this] { Work(); });
  if (!thread) {
    refused_ = true;
    return false;
  }
  threads_.push_back(std::move(thread));
  return true;
}

void JobThreads::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to finish
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    // The job runs unlocked, so other threads can take jobs and it may itself call Submit.
    lock.unlock();
    job();
    job = nullptr;  // what it holds goes before the lock is taken again
    lock.lock();
    --running_;
  }
}

}  // namespace quorix
