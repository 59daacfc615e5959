/*
 * Tests the ranking table by itself, without running a report. Entries go into a fixed array of
 * slots in no sorted order: the threshold tells what a new count must exceed, next_slot which slot
 * it overwrites, and sorting comes once at the end. Further tests check that an entry takes its
 * values from the right offsets of a user record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/layout_check.h"
#include "tests/users/user_file_builder.h"
#include "users/ranking.h"

namespace quorix {
namespace {

// Sets a single counter and leaves the others at 0, so ranking by a wrong index shows.
RankEntry Entry(std::string_view name, std::uint16_t count, std::size_t index) {
  RankEntry entry;
  entry.name = FixedString<kRankNameCapacity>::Truncated(name);
  entry.counters[index] = count;
  return entry;
}

std::vector<std::string> Names(const Ranking& ranking, int places) {
  std::vector<std::string> names;
  for (int i = 0; i < places; ++i) names.push_back(ranking.slots[i].name.str());
  return names;
}

TEST(InsertRanked, FollowsTheThresholdAndNextSlotOfTheWorkedExample) {
  struct Step {
    std::string user;
    std::uint16_t count;
    std::vector<std::string> slots;
    std::uint16_t threshold;
    std::uint16_t next_slot;
  };
  // U3 fills the last free slot, so the threshold rises to the smallest count, 3 in slot 1, which
  // U4 then overwrites. U5 goes to slot 2 and ties with U1 at 5; the slot just written stays next,
  // so U6 replaces U5 and not U1.
  const std::vector<Step> steps = {
      {"U1", 5, {"U1", "", ""}, 0, 1},     {"U2", 3, {"U1", "U2", ""}, 0, 2},
      {"U3", 4, {"U1", "U2", "U3"}, 3, 1}, {"U4", 6, {"U1", "U4", "U3"}, 4, 2},
      {"U5", 5, {"U1", "U4", "U5"}, 5, 2}, {"U6", 7, {"U1", "U4", "U6"}, 5, 0},
  };
  // Every counter index ranks the same way.
  for (std::size_t index = 0; index < counter::kCount; ++index) {
    Ranking ranking;
    ClearRanking(ranking, 3);
    for (const Step& step : steps) {
      // The caller compares with the threshold before inserting; all six counts pass.
      if (step.count > ranking.threshold) InsertRanked(Entry(step.user, step.count, index), 3, ranking, index);
      EXPECT_EQ(Names(ranking, 3), step.slots) << step.user << " index " << index;
      EXPECT_EQ(ranking.threshold, step.threshold) << step.user;
      EXPECT_EQ(ranking.next_slot, step.next_slot) << step.user;
    }
    SortRanked(3, ranking, index);
    EXPECT_EQ(Names(ranking, 3), (std::vector<std::string>{"U6", "U4", "U1"}));
  }
}

TEST(SortRanked, OrdersByDescendingUnsignedCountWithTheExchangingSelection) {
  struct Case {
    std::vector<std::pair<std::string, std::uint16_t>> slots;
    std::vector<std::string> sorted;
  };
  // Read as signed 16-bit numbers, 65535 and 32768 would sort behind 0.
  const std::vector<Case> cases = {
      // The exchange moves A behind B although they were in order.
      {{{"A", 5}, {"B", 5}, {"C", 7}}, {"C", "B", "A"}},
      {{{"Low", 100}, {"Half", 32768}, {"Top", 65535}, {"None", 0}}, {"Top", "Half", "Low", "None"}},
      {{{"A", 1}, {"B", 1}, {"C", 1}}, {"A", "B", "C"}},
      {{{"", 0}, {"X", 2}, {"", 0}, {"Y", 3}}, {"Y", "X", "", ""}},
  };
  for (const Case& c : cases) {
    Ranking ranking;
    const int places = static_cast<int>(c.slots.size());
    for (int i = 0; i < places; ++i) {
      // Fills the slots directly, so the order before sorting is exactly the one in the table.
      ranking.slots[i] = Entry(c.slots[i].first, c.slots[i].second, counter::kDownloads);
    }
    SortRanked(places, ranking, counter::kDownloads);
    EXPECT_EQ(Names(ranking, places), c.sorted);
  }
}

TEST(MakeRankEntry, CopiesTheCountsAndCutsTheNameTo25) {
  // Laid out by hand, so that a wrong offset in the record's table shows.
  std::vector<std::byte> record(kUserRecordSize, std::byte{0xA5});
  PutPString(record, 4, 255, std::string(40, 'N') + "tail");
  // The record keeps the counts in another order than the entry, with times called last; the
  // distinct values reveal a swap.
  PutU16(record, 816, 2);    // messages written
  PutU16(record, 818, 3);    // uploads
  PutU16(record, 820, 65535);  // downloads
  PutU16(record, 822, 1);    // times called
  PutS32(record, 834, -7);
  PutS32(record, 838, 2147483647);
  const RankEntry entry = MakeRankEntry(ByteReader(record));
  EXPECT_EQ(entry.name.str(), std::string(25, 'N'));
  EXPECT_EQ(entry.times_called(), 1);
  EXPECT_EQ(entry.messages_written(), 2);
  EXPECT_EQ(entry.uploads(), 3);
  EXPECT_EQ(entry.downloads(), 65535);
  EXPECT_EQ(entry.kb_uploaded, -7);
  EXPECT_EQ(entry.kb_downloaded, 2147483647);
  // Only the entry's name is cut; the record still gives all 40 N and the 4 letters of "tail".
  EXPECT_EQ(UserRecordName(ByteReader(record)).size(), 44u);
}

TEST(UserRecordLayout, IsWellFormedAndTheBuilderWritesWhatTheScanReads) {
  testing::ExpectWellFormedLayout<RankEntry>(kUserRecordLayout, kUserRecordSize);
  const std::vector<std::byte> record = testing::UserRecordBytes({"Ann", 1, 2, 3, 4, 5, 6});
  const RankEntry entry = MakeRankEntry(ByteReader(record));
  EXPECT_EQ(entry.name.str(), "Ann");
  EXPECT_EQ(entry.counters, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(entry.kb_uploaded + entry.kb_downloaded, 11);
}

TEST(Ranking, PlacesOutsideTheTableAreKeptToIt) {
  Ranking ranking;
  // 50 places are more than the table has. The counts rise from 1 to 30, so from 21 on each
  // replaces the smallest, and 11 to 30 remain in the 20 slots.
  ClearRanking(ranking, 50);
  for (std::uint16_t count = 1; count <= 30; ++count) {
    std::string name = "U";
    name += std::to_string(count);
    InsertRanked(Entry(name, count, 0), 50, ranking, 0);
  }
  SortRanked(50, ranking, 0);
  EXPECT_EQ(ranking.slots[0].name.str(), "U30");
  EXPECT_EQ(ranking.slots[kRankingSlots - 1].name.str(), "U11");
  // With zero or negative places the calls have only to return; nothing is checked after them.
  ClearRanking(ranking, -1);
  InsertRanked(Entry("X", 1, 0), 0, ranking, 0);
  SortRanked(-5, ranking, 0);
}

}  // namespace
}  // namespace quorix
