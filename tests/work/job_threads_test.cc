#include "work/job_threads.h"
#include "work/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorix {
namespace {

using Start = JobThreads::Start;
using Stop = JobThreads::Stop;

// The threads of this process, where the system lists them.
std::optional<std::size_t> ThreadCount() {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/self/task", error);
  if (error) return std::nullopt;
  std::size_t count = 0;
  for (const auto& task : tasks) {
    (void)task;
    ++count;
  }
  return count;
}

// The process's memory mappings, where the system lists them.
std::optional<std::size_t> MappingCount() {
  std::ifstream maps("/proc/self/maps");
  if (!maps) return std::nullopt;
  std::size_t count = 0;
  for (std::string line; std::getline(maps, line);) ++count;
  return count;
}

TEST(JobThreads, OneThreadRunsJobsInTheOrderGiven) {
  for (const Start start : {Start::kAtOnce, Start::kWithEachJob}) {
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

TEST(JobThreads, StartsAllAtOnceOrOneMoreWithEachJob) {
  JobThreads at_once(4, Start::kAtOnce, Stop::kDropQueued);
  EXPECT_EQ(at_once.size(), 4u);
  JobThreads with_jobs(3, Start::kWithEachJob, Stop::kFinishQueued);
  EXPECT_EQ(with_jobs.size(), 0u);
  for (std::size_t job = 1; job <= 5; ++job) {
    ASSERT_TRUE(with_jobs.Submit([] {}));
    EXPECT_EQ(with_jobs.size(), std::min<std::size_t>(job, 3));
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
    threads.emplace(1, Start::kAtOnce, stop);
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
  std::vector<std::atomic<int>> runs(10000);
  {
    JobThreads threads(8, Start::kWithEachJob, Stop::kFinishQueued);
    for (auto& run : runs) ASSERT_TRUE(threads.Submit([&run] { run.fetch_add(1); }));
  }
  for (const auto& run : runs) ASSERT_EQ(run.load(), 1);
}

// Started and stopped thousands of times, with jobs and without, the process
// keeps no thread of them.
TEST(JobThreads, StoppedThreadsAreGone) {
  {
    // A first round, so that threads the run-time starts once for good (a
    // sanitizer's own) are there before the count.
    JobThreads warm_up(1, Start::kAtOnce, Stop::kFinishQueued);
    (void)warm_up.Submit([] {});
  }
  const std::optional<std::size_t> before = ThreadCount();
  if (!before) GTEST_SKIP() << "the system does not list a process's threads";
  std::atomic<int> ran{0};
  for (int round = 0; round < 3000; ++round) {
    JobThreads threads(round % 3 + 1, round % 2 == 0 ? Start::kAtOnce : Start::kWithEachJob,
                       round % 4 < 2 ? Stop::kDropQueued : Stop::kFinishQueued);
    if (round % 5 != 0) (void)threads.Submit([&ran] { ran.fetch_add(1); });
  }
  EXPECT_GT(ran.load(), 0);
  EXPECT_EQ(ThreadCount(), before);
}

// The run's worker pool, made and let go thousands of times with work given
// each time (as a fuzzing process or a long-lived caller would): its threads
// and their stacks do not pile up.
TEST(TaskPool, StoppedPoolsLeaveNoThreadsOrMappings) {
  struct Count : TaskPool::Job {
    void Run() override { ran->fetch_add(1); }
    std::atomic<int>* ran = nullptr;
  };
  std::atomic<int> ran{0};
  const auto round = [&ran] {
    TaskPool pool(3);
    auto job = std::make_shared<Count>();
    job->ran = &ran;
    pool.Submit(job);
    pool.Wait(*job);
  };
  // First rounds: the stacks the system keeps for later threads, and the
  // heap (a sanitizer's too) grown to what a round needs.
  for (int i = 0; i < 200; ++i) round();
  const std::optional<std::size_t> threads_before = ThreadCount();
  const std::optional<std::size_t> mappings_before = MappingCount();
  if (!threads_before || !mappings_before) GTEST_SKIP() << "the system does not list a process's threads and mappings";
  for (int i = 0; i < 2000; ++i) round();
  EXPECT_EQ(ran.load(), 2200);
  EXPECT_EQ(ThreadCount(), threads_before);
  // A few mappings may split or join as the heap moves; none per round.
  EXPECT_LE(MappingCount().value_or(0), *mappings_before + 16);
}

}  // namespace
}  // namespace quorix
