#include "work/task_pool.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace quorix {
namespace {

// Every item falls in exactly one part, with a pool or without, however
// the count divides; a part smaller than the least is never made.
TEST(RunInParts, CoversEveryItemOnce) {
  TaskPool pool(4);
  for (TaskPool* used : {static_cast<TaskPool*>(nullptr), &pool}) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{1003}}) {
      std::vector<std::atomic<int>> visits(count);
      std::atomic<std::size_t> smallest{count};
      RunInParts(used, count, 100, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) visits[i].fetch_add(1);
        for (std::size_t seen = smallest.load(); last - first < seen && !smallest.compare_exchange_weak(seen, last - first);) {
        }
      });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(visits[i].load(), 1) << count << " items, item " << i;
      if (count >= 100) {
        EXPECT_GE(smallest.load(), std::size_t{100}) << count;
      }
    }
  }
}

// A part that fails is reported once every part has ended, the others having run.
TEST(RunInParts, ThrowsAPartsFailureAfterAllParts) {
  TaskPool pool(4);
  std::atomic<int> ended{0};
  EXPECT_THROW(RunInParts(&pool, 400, 100,
                          [&](std::size_t first, std::size_t) {
                            ended.fetch_add(1);
                            if (first == 0) throw std::runtime_error("part failed");
                          }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 4);
}

}  // namespace
}  // namespace quorix
