/*
 * Checks the arithmetic on NodeStats records: clearing one, turning the CPS sums of a run into
 * averages, and merging a source record into a target. The steps build on each other: a run
 * gathers sums, AverageRunRecord divides them by the transfers, and MergeNodeStats weights the
 * averages of both sides by their transfers. A run must therefore be averaged before it is merged,
 * or its sums would be multiplied by the transfers again. Counts add up and wrap in 32 bits, while
 * time stamps compare as unsigned numbers.
 */
#include "activity/node_stats_merge.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorix {
namespace {

// Gives nonzero values throughout except activity_counts[0], which is 0, and varies them by index
// so that mixed-up elements show.
NodeStats Filled() {
  NodeStats stats;
  stats.first_call = 0x16AF0000;
  stats.last_call = 0x16B00000;
  for (int i = 0; i < kBaudClasses; ++i) {
    stats.baud_calls[i] = 10 + i;
    stats.baud_cps[i] = 100 + i;
    stats.baud_transfers[i] = 2;
  }
  for (int i = 0; i < kProtocolClasses; ++i) {
    stats.protocol_uses[i] = 5;
    stats.protocol_cps[i] = 300 + i;
    stats.protocol_transfers[i] = 1;
  }
  for (int i = 0; i < kActivityKinds; ++i) stats.activity_counts[i] = i;
  return stats;
}

TEST(ClearNodeStats, ZeroesAll220Bytes) {
  NodeStats stats = Filled();
  ClearNodeStats(stats);
  // Looks at the encoded bytes, so the whole record is covered without naming its fields.
  const auto bytes = EncodeNodeStats(stats);
  for (std::byte b : bytes) EXPECT_EQ(b, std::byte{0});
}

TEST(AverageRunRecord, DividesSumsOfClassesWithTransfers) {
  // 1000 / 3 gives 333, and -1000 / 3 gives -333, not -334. Dividing 50 by the count of -2 would
  // give -25, but such a class is left alone.
  NodeStats run;
  run.baud_cps[1] = 1000;
  run.baud_transfers[1] = 3;
  run.baud_cps[2] = 777;  // no transfers: stays
  run.protocol_cps[6] = -1000;
  run.protocol_transfers[6] = 3;
  run.protocol_cps[0] = 50;
  run.protocol_transfers[0] = -2;  // not above 0: stays
  AverageRunRecord(run);
  EXPECT_EQ(run.baud_cps[1], 333);
  EXPECT_EQ(run.baud_cps[2], 777);
  EXPECT_EQ(run.protocol_cps[6], -333);  // truncates toward zero
  EXPECT_EQ(run.protocol_cps[0], 50);
}

TEST(MergeNodeStats, IntoZeroTargetCopiesSource) {
  // With no transfers in the target the weighted average falls back to the source's own: (2 * 100
  // + 0) / 2 is 100 again, with nothing lost to rounding.
  const NodeStats source = Filled();
  NodeStats target;
  MergeNodeStats(source, target);
  EXPECT_EQ(target, source);
}

TEST(MergeNodeStats, WeightsAveragesByTransfers) {
  NodeStats target;
  target.baud_transfers[1] = 10;
  target.baud_cps[1] = 200;
  target.baud_calls[1] = 4;
  NodeStats source;
  source.baud_transfers[1] = 5;
  source.baud_cps[1] = 260;
  source.baud_calls[1] = 3;
  source.protocol_uses[3] = 2;
  source.protocol_transfers[3] = 2;
  source.protocol_cps[3] = 101;
  target.protocol_transfers[3] = 1;
  target.protocol_cps[3] = 100;
  target.protocol_uses[3] = 1;
  MergeNodeStats(source, target);
  EXPECT_EQ(target.baud_transfers[1], 15);
  // The plain mean of 260 and 200 would be 230; the target's ten transfers against five pull it
  // down to 220.
  EXPECT_EQ(target.baud_cps[1], 220);  // (1300 + 2000) div 15
  EXPECT_EQ(target.baud_calls[1], 7);
  EXPECT_EQ(target.protocol_uses[3], 3);
  EXPECT_EQ(target.protocol_transfers[3], 3);
  EXPECT_EQ(target.protocol_cps[3], 100);  // 302 div 3
}

TEST(MergeNodeStats, ClassWithoutTransfersKeepsItsCps) {
  // Neither side has transfers, so there is no sum to divide by and the target's 123 must survive,
  // while the calls still add up.
  NodeStats target;
  target.baud_cps[0] = 123;
  NodeStats source;
  source.baud_calls[0] = 2;
  MergeNodeStats(source, target);
  EXPECT_EQ(target.baud_cps[0], 123);
  EXPECT_EQ(target.baud_calls[0], 2);
}

TEST(MergeNodeStats, TimeStampsCompareUnsigned) {
  struct Case {
    // Unsigned, because 0x90000000 does not fit a signed 32-bit field in a braced list. The casts
    // below keep the bits.
    std::uint32_t target_first, target_last, source_first, source_last, want_first, want_last;
  };
  const Case cases[] = {
      // A source FirstCall of 0 leaves the target's.
      {0x10000000, 0x20000000, 0, 0, 0x10000000, 0x20000000},
      {0x10000000, 0x20000000, 0x0F000000, 0x21000000, 0x0F000000, 0x21000000},
      {0x10000000, 0x20000000, 0x11000000, 0x1F000000, 0x10000000, 0x20000000},
      // Stamps past 2043 have the top bit set: later, not negative.
      {0x10000000, 0x20000000, 0x90000000, 0x90000000, 0x10000000, 0x90000000},
      {0x90000000, 0x90000000, 0x10000000, 0x10000000, 0x10000000, 0x90000000},
      // A zero target takes the source's stamps.
      {0, 0, 0x12345678, 0x12345679, 0x12345678, 0x12345679},
  };
  for (const Case& c : cases) {
    NodeStats target;
    target.first_call = static_cast<std::int32_t>(c.target_first);
    target.last_call = static_cast<std::int32_t>(c.target_last);
    NodeStats source;
    source.first_call = static_cast<std::int32_t>(c.source_first);
    source.last_call = static_cast<std::int32_t>(c.source_last);
    MergeNodeStats(source, target);
    EXPECT_EQ(static_cast<std::uint32_t>(target.first_call), c.want_first) << std::hex << c.source_first;
    EXPECT_EQ(static_cast<std::uint32_t>(target.last_call), c.want_last) << std::hex << c.source_last;
  }
}

TEST(MergeNodeStats, WideProductsDoNotOverflow) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  NodeStats target;
  target.baud_transfers[0] = 100000;
  target.baud_cps[0] = 30000;  // product 3e9 leaves 32 bits
  NodeStats source;
  source.baud_transfers[0] = 100000;
  source.baud_cps[0] = 30000;
  source.activity_counts[0] = kMax;
  target.activity_counts[0] = 1;  // wraps
  MergeNodeStats(source, target);
  EXPECT_EQ(target.baud_transfers[0], 200000);
  // (3e9 + 3e9) / 200000 is 30000 again, which needs the products and their sum in more than 32
  // bits.
  EXPECT_EQ(target.baud_cps[0], 30000);
  EXPECT_EQ(target.activity_counts[0], kMin);

  // Extreme values stay defined (checked by the sanitizer build).
  NodeStats extreme_target;
  NodeStats extreme_source;
  // The count wraps from the lowest value by -1 to the highest. The products are 2^62 and 2^31,
  // whose sum still fits 64 bits. The resulting average is not checked here.
  extreme_target.protocol_transfers[0] = kMin;
  extreme_target.protocol_cps[0] = kMin;
  extreme_source.protocol_transfers[0] = -1;
  extreme_source.protocol_cps[0] = kMin;
  MergeNodeStats(extreme_source, extreme_target);
  EXPECT_EQ(extreme_target.protocol_transfers[0], kMax);
}

}  // namespace
}  // namespace quorix
