#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <vector>

#include "work/block_bytes.h"
#include "work/scratch_pool.h"

namespace quorix {
namespace {

// A block's bytes grow to every size asked for and keep their room when a
// smaller size follows, so a pass allocates only while it starts.
TEST(BlockBytes, GrowsToEverySizeAndKeepsItsRoom) {
  BlockBytes bytes;
  for (const std::size_t size : {std::size_t{16}, std::size_t{4096}, std::size_t{8}, std::size_t{70000}}) {
    const std::span<std::byte> room = bytes.Sized(size);
    ASSERT_EQ(room.size(), size);
    room.back() = std::byte{1};  // the whole room is there (the address sanitizer checks)
    EXPECT_EQ(bytes.bytes().size(), size);
  }
  const std::byte* const large = bytes.Sized(70000).data();
  EXPECT_EQ(bytes.Sized(100).data(), large);
}

// A buffer given back is lent again, as it was left; one still lent is not
// lent twice.
TEST(ScratchPool, LendsABufferGivenBackAgainAndNeverOneInUse) {
  ScratchPool<std::vector<int>> pool;
  const std::vector<int>* first = nullptr;
  {
    const auto lease = pool.Borrow();
    lease->assign(10, 7);
    first = &*lease;
  }
  const auto again = pool.Borrow();
  EXPECT_EQ(&*again, first);
  EXPECT_EQ(again->size(), 10u);
  const auto other = pool.Borrow();
  EXPECT_NE(&*other, first);
}

}  // namespace
}  // namespace quorix
