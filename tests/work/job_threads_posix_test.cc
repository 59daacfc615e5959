// The job threads' signal mask, where there are signals to hold.
#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <future>

#include "work/job_threads.h"

namespace quorix {
namespace {

// A run's signals go to the main thread, never to a job's thread.
TEST(JobThreads, JobsRunWithTheRunsSignalsHeld) {
  for (const JobThreads::Start start : {JobThreads::Start::kAsNeeded, JobThreads::Start::kWithEachJob}) {
    JobThreads threads(2, start, JobThreads::Stop::kFinishQueued);
    std::promise<sigset_t> mask;
    ASSERT_TRUE(threads.Submit([&mask] {
      sigset_t current;
      sigemptyset(&current);
      (void)::pthread_sigmask(SIG_BLOCK, nullptr, &current);
      mask.set_value(current);
    }));
    const sigset_t seen = mask.get_future().get();
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) EXPECT_EQ(sigismember(&seen, signal_number), 1);
    sigset_t here;
    (void)::pthread_sigmask(SIG_BLOCK, nullptr, &here);
    EXPECT_EQ(sigismember(&here, SIGINT), 0) << "the caller's own mask is as it was";
  }
}

}  // namespace
}  // namespace quorix
