/*
 * Keeps the N highest counts in an unordered table and sorts it once at the end. InsertRanked
 * overwrites the slot picked by the insertion before it, then picks the next; its caller checks
 * first that the count exceeds the threshold. SortRanked belongs after the last insertion, as it
 * moves entries without updating threshold or next_slot.
 */
#include "users/ranking.h"

#include <algorithm>
#include <utility>

#include "users/user_record.h"

namespace quorix {

std::size_t UsedPlaces(int places) {
  // Clamping before the cast keeps a negative request from becoming a huge size: -1 gives 0, and
  // 50 gives 20.
  return static_cast<std::size_t>(std::clamp(places, 0, static_cast<int>(kRankingSlots)));
}

void ClearRanking(Ranking& ranking, int places) {
  const std::size_t used = UsedPlaces(places);
  for (std::size_t i = 0; i < used; ++i) ranking.slots[i] = RankEntry{};
  ranking.threshold = 0;
  ranking.next_slot = 0;
}

std::string_view UserRecordName(const ByteReader& record) {
  return record.Bytes(kUserNameField.offset + 1, record.U8(kUserNameField.offset));
}

RankEntry MakeRankEntry(const ByteReader& record) {
  RankEntry entry;
  entry.name = FixedString<kRankNameCapacity>::Truncated(UserRecordName(record));
  DecodeRankCounts(record, entry);
  return entry;
}

void InsertRanked(const RankEntry& entry, int places, Ranking& ranking, std::size_t counter_index) {
  const std::size_t used = UsedPlaces(places);
  // The next slot is always a used place (or 0); the bound keeps it in the table.
  ranking.slots[std::min<std::size_t>(ranking.next_slot, kRankingSlots - 1)] = entry;
  // Starting from the new count, three places holding 5, 0, 0 end with threshold 0 and next_slot
  // 1.
  ranking.threshold = entry.counters[counter_index];
  for (std::size_t i = 0; i < used; ++i) {
    const std::uint16_t count = ranking.slots[i].counters[counter_index];
    if (count < ranking.threshold) {
      ranking.threshold = count;
      ranking.next_slot = static_cast<std::uint16_t>(i);
    }
  }
}

void SortRanked(int places, Ranking& ranking, std::size_t counter_index) {
  const std::size_t used = UsedPlaces(places);
  for (std::size_t i = 0; i < used; ++i) {
    std::size_t best = i;
    for (std::size_t j = i + 1; j < used; ++j) {
      // Exchanges can reorder ties further down: 5a, 5b, 7 becomes 7, 5b, 5a.
      if (ranking.slots[j].counters[counter_index] > ranking.slots[best].counters[counter_index]) {
        best = j;
      }
    }
    if (best != i) std::swap(ranking.slots[i], ranking.slots[best]);
  }
}

}  // namespace quorix
