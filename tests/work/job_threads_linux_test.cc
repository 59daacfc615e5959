// The job threads as the system lists them: threads, mappings, stacks.
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "work/job_threads.h"
#include "work/task_pool.h"
#include "work/thread_start.h"

namespace quorix {
namespace {

using Start = JobThreads::Start;
using Stop = JobThreads::Stop;

std::size_t ThreadCount() {
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)task;
    ++count;
  }
  return count;
}

std::size_t MappingCount() {
  std::ifstream maps("/proc/self/maps");
  std::size_t count = 0;
  for (std::string line; std::getline(maps, line);) ++count;
  return count;
}

struct Count : TaskPool::Job {
  void Run() override { ran->fetch_add(1); }
  std::atomic<int>* ran = nullptr;
};

// Started and stopped thousands of times, with jobs and without, the job
// threads leave no thread and no stack behind.
TEST(JobThreads, StoppedThreadsLeaveNoThreadsOrMappings) {
  std::atomic<int> ran{0};
  const auto round = [&ran](int i) {
    JobThreads threads(i % 3 + 1, i % 2 == 0 ? Start::kAsNeeded : Start::kWithEachJob,
                       i % 4 < 2 ? Stop::kDropQueued : Stop::kFinishQueued);
    if (i % 5 != 0) (void)threads.Submit([&ran] { ran.fetch_add(1); });
  };
  // First rounds: threads the run-time starts once for good (a sanitizer's
  // own), the stacks the system keeps for later threads, the heap grown.
  for (int i = 0; i < 200; ++i) round(i);
  const std::size_t threads_before = ThreadCount();
  const std::size_t mappings_before = MappingCount();
  for (int i = 0; i < 3000; ++i) round(i);
  EXPECT_GT(ran.load(), 0);
  EXPECT_EQ(ThreadCount(), threads_before);
  // A few mappings may split or join as the heap moves; none per round.
  EXPECT_LE(MappingCount(), mappings_before + 16);
}

// The run's worker pool, made and let go thousands of times with work given
// each time (as a fuzzing process or a long-lived caller would): its threads
// and their stacks do not pile up.
TEST(TaskPool, StoppedPoolsLeaveNoThreadsOrMappings) {
  std::atomic<int> ran{0};
  const auto round = [&ran] {
    TaskPool pool(3);
    auto job = std::make_shared<Count>();
    job->ran = &ran;
    pool.Submit(job);
    pool.Wait(*job);
  };
  for (int i = 0; i < 200; ++i) round();
  const std::size_t threads_before = ThreadCount();
  const std::size_t mappings_before = MappingCount();
  for (int i = 0; i < 2000; ++i) round();
  EXPECT_EQ(ran.load(), 2200);
  EXPECT_EQ(ThreadCount(), threads_before);
  EXPECT_LE(MappingCount(), mappings_before + 16);
}

// A pool starts no thread until work comes, and then one for each job under
// way at once, not one for each worker it may have.
TEST(TaskPool, StartsThreadsOnlyForTheWorkGiven) {
  {
    // Threads the run-time starts with the first one (a sanitizer's own) come first.
    JobThreads warm_up(1, Start::kAsNeeded, Stop::kFinishQueued);
    (void)warm_up.Submit([] {});
  }
  const std::size_t before = ThreadCount();
  TaskPool pool(16);
  EXPECT_EQ(ThreadCount(), before);
  std::atomic<int> ran{0};
  auto job = std::make_shared<Count>();
  job->ran = &ran;
  pool.Submit(job);
  pool.Wait(*job);
  EXPECT_EQ(ThreadCount(), before + 1);
  EXPECT_EQ(pool.size(), 16u);
}

// Every thread started gets the program's small stack.
TEST(StartThread, GivesTheThreadTheProgramsStackSize) {
  std::promise<std::size_t> stack;
  {
    const std::unique_ptr<StartedThread> thread = StartThread([&stack] {
      pthread_attr_t attributes;
      std::size_t bytes = 0;
      if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
        (void)::pthread_attr_getstacksize(&attributes, &bytes);
        (void)::pthread_attr_destroy(&attributes);
      }
      stack.set_value(bytes);
    });
    ASSERT_NE(thread, nullptr);
  }
  const std::size_t bytes = stack.get_future().get();
  EXPECT_GE(bytes, ThreadStackBytes());
  EXPECT_LT(bytes, ThreadStackBytes() + (std::size_t{64} << 10));
}

}  // namespace
}  // namespace quorix
