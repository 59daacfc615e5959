// The top-N tables of the user rankings: ranked user entries, the insertion
// that keeps the N highest counts seen so far, and the final sort.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/byte_reader.h"
#include "text/fixed_string.h"

namespace quorix {

inline constexpr std::size_t kRankNameCapacity = 25;
// A Ranking has room for this many places; a run uses the first N of them.
inline constexpr std::size_t kRankingSlots = 20;

// Index into RankEntry::counters; each Ranking is ordered by one of them.
namespace counter {
inline constexpr std::size_t kTimesCalled = 0;
inline constexpr std::size_t kMessagesWritten = 1;
inline constexpr std::size_t kUploads = 2;
inline constexpr std::size_t kDownloads = 3;
inline constexpr std::size_t kCount = 4;
}  // namespace counter

struct RankEntry {
  FixedString<kRankNameCapacity> name;
  std::array<std::uint16_t, counter::kCount> counters{};  // indexed by counter::k...
  std::int32_t kb_uploaded = 0;
  std::int32_t kb_downloaded = 0;

  std::uint16_t times_called() const { return counters[counter::kTimesCalled]; }
  std::uint16_t messages_written() const { return counters[counter::kMessagesWritten]; }
  std::uint16_t uploads() const { return counters[counter::kUploads]; }
  std::uint16_t downloads() const { return counters[counter::kDownloads]; }
};

struct Ranking {
  std::array<RankEntry, kRankingSlots> slots{};
  // The smallest count among the used places: a user must exceed it to enter.
  std::uint16_t threshold = 0;
  // The place the next insertion overwrites.
  std::uint16_t next_slot = 0;
};

// The number of places actually used for a requested N (0 to kRankingSlots).
std::size_t UsedPlaces(int places);

// Empties places 0 to N - 1 and resets the threshold and next slot.
void ClearRanking(Ranking& ranking, int places);

// The user's name as the record holds it (length byte, then up to 255
// characters), in full.
std::string_view UserRecordName(const ByteReader& record);

// A ranked copy of a UserRecord: the name cut to 25 characters and the counts.
RankEntry MakeRankEntry(const ByteReader& record);

// Stores the entry at the next slot, then makes the threshold the smallest
// count among the N places and the next slot the first place holding it; when
// no place holds less than the new entry, its own place is replaced next.
void InsertRanked(const RankEntry& entry, int places, Ranking& ranking, std::size_t counter_index);

// Orders places 0 to N - 1 by descending count with an exchanging selection
// sort: the earliest of equal counts wins each place.
void SortRanked(int places, Ranking& ranking, std::size_t counter_index);

}  // namespace quorix
