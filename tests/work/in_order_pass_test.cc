#include "work/in_order_pass.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_workers.h"
#include "tests/work/refused_thread_starts.h"
#include "work/task_pool.h"

namespace quorix {
namespace {

struct Block {
  std::size_t index = 0;
  std::size_t filled = 0;  // times this slot was filled
  std::vector<int> squares;
  bool failed_read = false;
};

enum class Fault { kNone, kLastAt, kFillThrowsAt, kWorkThrowsAt, kStopAt };

struct Case {
  const char* name;
  Fault fault;
  std::size_t at;
};

struct Seen {
  std::vector<std::size_t> taken;  // block indexes in take-up order
  std::string failure;             // what Next() threw, or "read failed at N"
};

constexpr std::size_t kBlocks = 40;

// A share of the work: the workers asked for, and how many threads the
// system then starts (all of them without a number).
struct Share {
  unsigned workers;
  std::optional<std::size_t> threads_started;
};

Seen RunPass(Share share, FillOn fill_on, bool open_ended, const Case& c, std::atomic<int>& steps_after) {
  std::optional<testing::RefusedThreadStarts> refused;
  if (share.threads_started) refused.emplace(*share.threads_started);
  testing::TestWorkers pool(WorkTuning{.workers = share.workers});
  Seen seen;
  std::atomic<bool> ended{false};
  {
    InOrderPass<Block> pass(
        pool.get(), PassShape{.blocks = open_ended ? kOpenEnded : kBlocks, .ahead = 0, .fill_on = fill_on},
        [&](std::size_t index, Block& block) {
          if (ended.load()) steps_after.fetch_add(1);
          if (c.fault == Fault::kFillThrowsAt && index == c.at) throw std::runtime_error("fill " + std::to_string(index));
          block.index = index;
          ++block.filled;
          block.failed_read = c.fault == Fault::kLastAt && index == c.at;
          // An open-ended pass ends at the block that meets the end.
          return !block.failed_read && index + 1 < kBlocks;
        },
        [&](Block& block) {
          if (ended.load()) steps_after.fetch_add(1);
          if (c.fault == Fault::kWorkThrowsAt && block.index == c.at) {
            throw std::runtime_error("work " + std::to_string(block.index));
          }
          block.squares.assign(1, static_cast<int>(block.index * block.index));
        });
    try {
      while (Block* block = pass.Next()) {
        EXPECT_EQ(pass.index(), block->index);
        EXPECT_EQ(block->squares.at(0), static_cast<int>(block->index * block->index));
        seen.taken.push_back(block->index);
        if (block->failed_read) {
          seen.failure = "read failed at " + std::to_string(block->index);
          break;
        }
        if (c.fault == Fault::kStopAt && block->index == c.at) break;
      }
    } catch (const std::runtime_error& error) {
      seen.failure = error.what();
    }
  }
  ended.store(true);
  return seen;
}

// Every share of the work takes the blocks up in order and meets the first
// failure at its block's turn, whoever fills the blocks, however many
// workers there are and however many of their threads the system starts;
// and nothing runs after the pass is gone.
TEST(InOrderPass, SameOrderAndFirstFailureForEveryShareOfTheWork) {
  const std::vector<Case> cases = {
      {"all blocks", Fault::kNone, 0},
      {"last block said at 7", Fault::kLastAt, 7},
      {"last block said at 0", Fault::kLastAt, 0},
      {"fill throws at 5", Fault::kFillThrowsAt, 5},
      {"fill throws at 39", Fault::kFillThrowsAt, 39},
      {"work throws at 0", Fault::kWorkThrowsAt, 0},
      {"work throws at 22", Fault::kWorkThrowsAt, 22},
      {"stopped at 3", Fault::kStopAt, 3},
      {"stopped at 0", Fault::kStopAt, 0},
  };
  for (const Case& c : cases) {
    std::optional<Seen> expected;
    for (const bool open_ended : {false, true}) {
      for (const FillOn fill_on : {FillOn::kHere, FillOn::kWorkers}) {
        for (const Share share : {Share{0, {}}, Share{1, {}}, Share{3, {}}, Share{8, {}}, Share{8, 0}, Share{8, 1},
                                  Share{3, 2}}) {
          std::atomic<int> steps_after{0};
          const Seen seen = RunPass(share, fill_on, open_ended, c, steps_after);
          const std::string what = std::string(c.name) + ", " + std::to_string(share.workers) + " workers, " +
                                   (share.threads_started ? std::to_string(*share.threads_started) + " started, " : "") +
                                   (fill_on == FillOn::kHere ? "filled here" : "filled on workers") +
                                   (open_ended ? ", open-ended" : "");
          EXPECT_EQ(steps_after.load(), 0) << what;
          if (!expected) {
            expected = seen;
            // Inline: the blocks up to the fault, in order.
            const std::size_t last = c.fault == Fault::kNone ? kBlocks - 1 : c.at;
            const std::size_t count = c.fault == Fault::kFillThrowsAt || c.fault == Fault::kWorkThrowsAt ? last : last + 1;
            ASSERT_EQ(seen.taken.size(), count) << what;
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(seen.taken[i], i) << what;
            continue;
          }
          EXPECT_EQ(seen.taken, expected->taken) << what;
          EXPECT_EQ(seen.failure, expected->failure) << what;
        }
      }
    }
  }
}

// The ring's blocks are used again: a pass of many blocks fills each slot
// many times and keeps what the work made for the next use.
TEST(InOrderPass, BlocksAreUsedAgain) {
  testing::TestWorkers pool(WorkTuning{.workers = 3});
  std::size_t most_fills = 0;
  InOrderPass<Block> pass(
      pool.get(), PassShape{.blocks = 200, .ahead = 4, .fill_on = FillOn::kWorkers},
      [](std::size_t index, Block& block) {
        block.index = index;
        ++block.filled;
        return true;
      },
      [](Block& block) { block.squares.reserve(64); });
  std::size_t taken = 0;
  while (Block* block = pass.Next()) {
    EXPECT_EQ(block->index, taken++);
    EXPECT_GE(block->squares.capacity(), 64u);
    most_fills = std::max(most_fills, block->filled);
  }
  EXPECT_EQ(taken, 200u);
  EXPECT_GE(most_fills, 200u / 4);
}

// A pass leaves the workers free for other work given meanwhile: parts run
// on the same pool while a pass is under way.
TEST(InOrderPass, OtherWorkOnTheSameWorkersGetsItsTurn) {
  testing::TestWorkers pool(WorkTuning{.workers = 2});
  const Workers workers = pool.get();
  InOrderPass<Block> pass(
      workers, PassShape{.blocks = 50, .ahead = 0, .fill_on = FillOn::kWorkers},
      [](std::size_t index, Block& block) {
        block.index = index;
        return true;
      },
      [](Block&) {});
  std::size_t taken = 0;
  while (pass.Next() != nullptr) {
    std::atomic<std::size_t> covered{0};
    RunInParts(workers, 1000, 10, [&](std::size_t first, std::size_t last) { covered += last - first; });
    EXPECT_EQ(covered.load(), 1000u);
    ++taken;
  }
  EXPECT_EQ(taken, 50u);
}


// A pass goes on while every worker is held by other work: the block it
// needs next is done on its own thread rather than waited for.
TEST(InOrderPass, GoesOnWhileTheWorkersAreBusyElsewhere) {
  struct HeldWorker : TaskPool::Job {
    void Run() override {
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return release; });
    }
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
  };
  for (const FillOn fill_on : {FillOn::kHere, FillOn::kWorkers}) {
    testing::TestWorkers pool(WorkTuning{.workers = 1});
    const Workers workers = pool.get();
    auto held = std::make_shared<HeldWorker>();
    workers.pool()->Submit(held);
    std::size_t taken = 0;
    {
      InOrderPass<Block> pass(
          workers, PassShape{.blocks = 20, .ahead = 0, .fill_on = fill_on},
          [](std::size_t index, Block& block) {
            block.index = index;
            return true;
          },
          [](Block& block) { block.squares.assign(1, static_cast<int>(block.index * block.index)); });
      while (Block* block = pass.Next()) EXPECT_EQ(block->index, taken++);
      {
        const std::lock_guard lock(held->mutex);
        held->release = true;
      }
      held->released.notify_all();
    }
    workers.pool()->WaitAndDrop(*held);
    EXPECT_EQ(taken, 20u);
  }
}


// What each part gives comes back in part order, the parts covering every
// item once, with workers or without.
TEST(ResultsOfParts, GivesEachPartsResultInPartOrder) {
  for (const unsigned workers : {0u, 3u}) {
    testing::TestWorkers pool(WorkTuning{.workers = workers});
    const std::vector<std::pair<std::size_t, std::size_t>> parts =
        ResultsOfParts<std::pair<std::size_t, std::size_t>>(
            pool.get(), 1000, 100, [](std::size_t first, std::size_t last) { return std::make_pair(first, last); });
    ASSERT_EQ(parts.size(), workers == 0 ? 1u : 3u);
    std::size_t next = 0;
    for (const auto& [first, last] : parts) {
      EXPECT_EQ(first, next);
      next = last;
    }
    EXPECT_EQ(next, 1000u);
  }
}

}  // namespace
}  // namespace quorix
