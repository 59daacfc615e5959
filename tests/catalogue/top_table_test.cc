/*
 * Offers download counts to the table of most downloaded files and checks which records it holds
 * and in what order. Offer clears a table and inserts the counts one by one, so their order in the
 * list is the order of arrival, which settles ties.
 */
#include "catalogue/top_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorix {
namespace {

// Offers files with the given downloads, records 2, 3, ... in that order.
TopTable Offer(const std::vector<std::uint16_t>& downloads) {
  TopTable table;
  // Junk in every slot shows that ClearTopTable empties the table whatever it held.
  table.fill(TopSlot{77, 77});
  ClearTopTable(table);
  std::uint32_t record = 2;
  for (std::uint16_t count : downloads) TopInsert(table, record++, count);
  return table;
}

std::vector<TopSlot> Filled(const TopTable& table) {
  std::vector<TopSlot> slots;
  for (const TopSlot& slot : table) {
    // Record 0 marks an empty slot; the offered files start at 2.
    if (slot.record != 0) slots.push_back(slot);
  }
  return slots;
}

TEST(TopInsert, EqualCountsKeepTheEarlierFileAhead) {
  const std::vector<TopSlot> expected = {{3, 9}, {4, 9}, {5, 7}, {2, 5}};
  EXPECT_EQ(Filled(Offer({5, 9, 9, 7})), expected);
}

// As signed 16-bit numbers 65535 would be -1 and 32768 negative too, both behind 1.
TEST(TopInsert, ZeroDownloadsNeverEnterAndCountsCompareUnsigned) {
  const std::vector<TopSlot> expected = {{4, 65535}, {3, 32768}, {2, 1}};
  EXPECT_EQ(Filled(Offer({1, 32768, 65535, 0})), expected);
}

TEST(TopInsert, SixteenFilesFillTheTableAndTheSeventeenthCompetesForTheLastSlots) {
  std::vector<std::uint16_t> sixteen;
  // The count is unsigned, so the loop must stop at 1; a condition of count >= 0 would never end
  // it.
  for (std::uint16_t count = 16; count >= 1; --count) sixteen.push_back(count);
  // Records 2 to 17 hold downloads 16 to 1: slot 15 the file with 2 (record 16), slot 16 the 1.
  const TopTable full = Offer(sixteen);
  EXPECT_EQ(full[14], (TopSlot{16, 2}));
  EXPECT_EQ(full[15], (TopSlot{17, 1}));

  struct Case {
    std::uint16_t seventeenth;
    TopSlot slot15, slot16;
  };
  const std::vector<Case> cases = {
      {1, {16, 2}, {17, 1}},  // not taken
      {2, {16, 2}, {18, 2}},  // replaces the 1, behind the earlier 2
      {3, {18, 3}, {16, 2}},  // takes slot 15, drops the 1
  };
  for (const Case& c : cases) {
    std::vector<std::uint16_t> offered = sixteen;
    offered.push_back(c.seventeenth);
    const TopTable table = Offer(offered);
    EXPECT_EQ(table[14], c.slot15) << c.seventeenth;
    EXPECT_EQ(table[15], c.slot16) << c.seventeenth;
    // Slot 14 keeps the earlier file with 3 even when the newcomer also has 3.
    EXPECT_EQ(table[13], (TopSlot{15, 3})) << c.seventeenth;
  }
}

}  // namespace
}  // namespace quorix
