#include "work/job_threads.h"

#include <system_error>
#include <utility>

#include "work/thread_signals.h"

namespace quorix {

JobThreads::JobThreads(unsigned threads, Start start, Stop stop)
    : wanted_(threads == 0 ? 1 : threads), start_(start), stop_(stop) {
  if (start_ != Start::kAtOnce) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  threads_.reserve(wanted_);
  while (threads_.size() < wanted_ && StartThread()) {
  }
}

JobThreads::~JobThreads() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (stop_ == Stop::kDropQueued) queue_.clear();
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool JobThreads::Submit(Job job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (start_ == Start::kWithEachJob && threads_.size() < wanted_ && !refused_) (void)StartThread();
    if (threads_.empty()) return false;
    queue_.push_back(std::move(job));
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
    const RunSignalsHeld signals_to_the_main_thread;
    threads_.emplace_back([this] { Work(); });
    return true;
  } catch (const std::system_error&) {
    refused_ = true;
    return false;
  }
}

void JobThreads::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to finish
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what it holds goes before the lock is taken again
    lock.lock();
  }
}

}  // namespace quorix
