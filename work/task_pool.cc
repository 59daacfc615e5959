#include "work/task_pool.h"

#include <algorithm>
#include <new>
#include <vector>
#include <utility>

namespace quorix {

TaskPool::TaskPool(unsigned threads) {
  if (threads == 0) return;
  threads_.emplace(threads, JobThreads::Start::kAsNeeded, JobThreads::Stop::kDropQueued);
  size_ = threads;
}

// The threads drop the jobs not yet started and finish the running ones.
TaskPool::~TaskPool() = default;

void TaskPool::Submit(const std::shared_ptr<Job>& job) {
  // The queue keeps the job alive until it has run. A job it cannot take
  // (no thread, no memory) is still held here and runs here.
  try {
    if (threads_ && threads_->Submit([this, job] { Run(*job); })) return;
  } catch (const std::bad_alloc&) {
  }
  Run(*job);
}

void TaskPool::Wait(const Job& job) {
  {
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [&] { return job.done_; });
  }
  if (job.failure_) std::rethrow_exception(job.failure_);
}

void TaskPool::WaitAndDrop(const Job& job) noexcept {
  try {
    Wait(job);
  } catch (...) {
    // What the job met no longer matters to anyone.
  }
}

void TaskPool::Run(Job& job) {
  try {
    job.Run();
  } catch (...) {
    job.failure_ = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    job.done_ = true;
  }
  job_done_.notify_all();
}

namespace {

struct Part : TaskPool::Job {
  void Run() override { (*part)(first, last); }
  const std::function<void(std::size_t, std::size_t)>* part = nullptr;
  std::size_t first = 0;
  std::size_t last = 0;
};

}  // namespace

void RunInParts(TaskPool* pool, std::size_t count, std::size_t least_part,
                const std::function<void(std::size_t, std::size_t)>& part) {
  const std::size_t parts =
      pool == nullptr ? 1 : std::clamp<std::size_t>(count / std::max<std::size_t>(least_part, 1), 1, pool->size());
  if (parts <= 1) {
    part(0, count);
    return;
  }
  std::vector<std::shared_ptr<Part>> jobs;
  jobs.reserve(parts);  // a job given out is always kept here
  try {
    for (std::size_t p = 0; p < parts; ++p) {
      auto job = std::make_shared<Part>();
      job->part = &part;
      job->first = count * p / parts;
      job->last = count * (p + 1) / parts;
      pool->Submit(job);
      jobs.push_back(std::move(job));
    }
  } catch (...) {
    // The parts given out read the caller's data: they end first.
    for (const auto& job : jobs) pool->WaitAndDrop(*job);
    throw;
  }
  std::exception_ptr failure;
  for (const auto& job : jobs) {
    try {
      pool->Wait(*job);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quorix
