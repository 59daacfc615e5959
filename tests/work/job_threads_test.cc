#include "work/job_threads.h"
#include "work/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "tests/work/refused_thread_starts.h"

namespace quorix {
namespace {

using Start = JobThreads::Start;
using Stop = JobThreads::Stop;

// Jobs that wait until the test lets them all go.
class Gate {
 public:
  JobThreads::Job Held() {
    return [this] {
      std::unique_lock lock(mutex_);
      opened_.wait(lock, [this] { return open_; });
    };
  }
  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(JobThreads, OneThreadRunsJobsInTheOrderGiven) {
  for (const Start start : {Start::kAsNeeded, Start::kWithEachJob}) {
    std::vector<int> order;
    {
      JobThreads threads(1, start, Stop::kFinishQueued);
      for (int job = 0; job < 100; ++job) ASSERT_TRUE(threads.Submit([&order, job] { order.push_back(job); }));
      EXPECT_EQ(threads.size(), 1u);
    }
    ASSERT_EQ(order.size(), 100u);
    for (int job = 0; job < 100; ++job) EXPECT_EQ(order[static_cast<std::size_t>(job)], job);
  }
}

// As needed: a thread for each job under way at once, never more than wanted,
// and none before the first job. With each job: one more per job.
TEST(JobThreads, StartsAThreadOnlyForAJobWithNoFreeThread) {
  for (const Start start : {Start::kAsNeeded, Start::kWithEachJob}) {
    Gate gate;
    JobThreads threads(3, start, Stop::kFinishQueued);
    EXPECT_EQ(threads.size(), 0u);
    for (std::size_t job = 1; job <= 5; ++job) {
      ASSERT_TRUE(threads.Submit(gate.Held()));
      EXPECT_EQ(threads.size(), std::min<std::size_t>(job, 3));
    }
    gate.Open();
  }
}

// Behind a job that has not ended, the queued ones are dropped, or finished,
// as the stop says; a dropped job's captures are let go.
TEST(JobThreads, StopDropsOrFinishesTheQueuedJobs) {
  for (const Stop stop : {Stop::kDropQueued, Stop::kFinishQueued}) {
    std::atomic<int> finished{0};
    auto captured = std::make_shared<int>(0);
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::optional<JobThreads> threads;
    threads.emplace(1, Start::kAsNeeded, stop);
    ASSERT_TRUE(threads->Submit([&started, released] {
      started.set_value();
      released.wait();
    }));
    started.get_future().wait();
    for (int job = 0; job < 10; ++job) {
      ASSERT_TRUE(threads->Submit([&finished, captured] { finished.fetch_add(1); }));
    }
    // The stop comes while the first job still runs.
    std::thread releaser([&release] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release.set_value();
    });
    threads.reset();
    releaser.join();
    EXPECT_EQ(finished.load(), stop == Stop::kFinishQueued ? 10 : 0);
    EXPECT_EQ(captured.use_count(), 1) << "no job is kept after the stop";
  }
}

// Many threads, many jobs: each job runs exactly once.
TEST(JobThreads, EveryJobRunsOnce) {
  for (const Start start : {Start::kAsNeeded, Start::kWithEachJob}) {
    std::vector<std::atomic<int>> runs(10000);
    {
      JobThreads threads(8, start, Stop::kFinishQueued);
      for (auto& run : runs) ASSERT_TRUE(threads.Submit([&run] { run.fetch_add(1); }));
    }
    for (const auto& run : runs) ASSERT_EQ(run.load(), 1);
  }
}

// No thread can be started: Submit says so and keeps nothing; some can:
// the jobs share those, each run once, in order on one thread.
TEST(JobThreads, GoesOnWithTheThreadsTheSystemGives) {
  for (const Start start : {Start::kAsNeeded, Start::kWithEachJob}) {
    {
      const testing::RefusedThreadStarts refused(0);
      JobThreads threads(3, start, Stop::kFinishQueued);
      auto captured = std::make_shared<int>(0);
      EXPECT_FALSE(threads.Submit([captured] {}));
      EXPECT_EQ(captured.use_count(), 1) << "the refused job is let go";
      EXPECT_EQ(threads.size(), 0u);
    }
    for (const std::size_t allowed : {1u, 2u}) {
      const testing::RefusedThreadStarts refused(allowed);
      Gate gate;
      std::vector<int> order;
      std::mutex order_mutex;
      {
        JobThreads threads(4, start, Stop::kFinishQueued);
        for (std::size_t job = 0; job < 4; ++job) ASSERT_TRUE(threads.Submit(gate.Held()));
        EXPECT_EQ(threads.size(), allowed);
        for (int job = 0; job < 50; ++job) {
          ASSERT_TRUE(threads.Submit([&, job] {
            const std::lock_guard lock(order_mutex);
            order.push_back(job);
          }));
        }
        gate.Open();
      }
      ASSERT_EQ(order.size(), 50u);
      if (allowed == 1) {
        for (int job = 0; job < 50; ++job) EXPECT_EQ(order[static_cast<std::size_t>(job)], job);
      }
    }
  }
}

// A pool whose threads the system refuses, all or after the first: every
// job still runs, with the same results, on the submitting thread where no
// worker took it; a part's failure still comes back after all parts.
TEST(TaskPool, RunsItsJobsHereWhenThreadsAreRefused) {
  for (const std::size_t allowed : {0u, 1u}) {
    const testing::RefusedThreadStarts refused(allowed);
    TaskPool pool(4);
    EXPECT_EQ(pool.size(), 4u) << "the work is sized for the pool asked for";
    std::vector<std::atomic<int>> visits(1000);
    std::atomic<int> parts_here{0};
    const std::thread::id here = std::this_thread::get_id();
    RunInParts(&pool, visits.size(), 100, [&](std::size_t first, std::size_t last) {
      if (std::this_thread::get_id() == here) parts_here.fetch_add(1);
      for (std::size_t i = first; i < last; ++i) visits[i].fetch_add(1);
    });
    for (const auto& visit : visits) ASSERT_EQ(visit.load(), 1);
    if (allowed == 0) {
      EXPECT_EQ(parts_here.load(), 4);
    }
    std::atomic<int> ended{0};
    EXPECT_THROW(RunInParts(&pool, 400, 100,
                            [&](std::size_t first, std::size_t) {
                              ended.fetch_add(1);
                              if (first == 0) throw std::bad_alloc();
                            }),
                 std::bad_alloc);
    EXPECT_EQ(ended.load(), 4);
  }
}

}  // namespace
}  // namespace quorix
