#include "catalogue/file_list_chunks.h"

#include <algorithm>

#include "catalogue/catalogue_format.h"

namespace quorix::file_list {

// Makes the lines of the chunk's files among the whole records `bytes`, the
// first of them record `first_record`. Slots are distinct per record, so
// calls for distinct blocks touch distinct parts of the chunk.
void PlaceLines(ListingChunk& chunk, std::span<const std::uint32_t> slot_of, std::uint64_t first_record,
                std::span<const std::byte> bytes, ChangedRecords& changed) {
  const std::size_t whole = bytes.size() / kFileRecordSize;
  // The slot in the chunk of the i-th record, or kNotListed.
  const auto local_of = [&](std::size_t i) -> std::uint32_t {
    const std::uint64_t number = first_record + i;
    if (i >= whole || number >= slot_of.size()) return kNotListed;
    const std::uint32_t slot = slot_of[number];
    if (slot == kNotListed || slot < chunk.begin || slot >= chunk.end) return kNotListed;
    return static_cast<std::uint32_t>(slot - chunk.begin);
  };
  // The slots of records next in the file lie anywhere in the chunk: what a
  // record's line needs is fetched some records ahead, its slot's entries
  // first, then (once they are in) the line's place.
  constexpr std::size_t kEntriesAhead = 16;
  constexpr std::size_t kLineAhead = 8;
  for (std::size_t i = 0; i < whole; ++i) {
    if (const std::uint32_t ahead = local_of(i + kEntriesAhead); ahead != kNotListed) {
      __builtin_prefetch(&chunk.offsets[ahead]);
      __builtin_prefetch(&chunk.totals[ahead], 1);
      __builtin_prefetch(&chunk.states[ahead], 1);
    }
    if (const std::uint32_t ahead = local_of(i + kLineAhead); ahead != kNotListed) {
      // Its first byte and its last (the line may cross into the next cache line).
      __builtin_prefetch(chunk.lines.get() + chunk.offsets[ahead], 1);
      __builtin_prefetch(chunk.lines.get() + chunk.offsets[ahead + 1] - 1, 1);
    }
    const std::uint64_t number = first_record + i;
    if (number >= slot_of.size()) break;
    const std::uint32_t local = local_of(i);
    if (local == kNotListed) continue;
    const std::span<const std::byte> record = bytes.subspan(i * kFileRecordSize, kFileRecordSize);
    const ListedFile file = ParseListedFile(record);
    chunk.totals[local] = ListedFileFigures{file.size, file.downloads, file.area};
    const std::uint32_t place = chunk.offsets[local];
    if (FileLineSize(file) + 2 != chunk.offsets[local + 1] - place) {
      chunk.states[local] = SlotState::kChanged;
      changed.emplace_back(local, std::array<std::byte, kFileRecordSize>{});
      std::copy(record.begin(), record.end(), changed.back().second.begin());
      continue;
    }
    PutFileLine(chunk.lines.get() + place, file);
    chunk.states[local] = SlotState::kPlaced;
  }
}

// A listed record and its slot.
struct RecordSlot {
  std::uint32_t record;
  std::uint32_t slot;
};

// Sets slot_of[record] to the slot of each listed record (kNotListed for
// the others; record 0 is not a file: error 100 at its turn) and says
// whether a record is listed twice. With workers, the slots are first sorted
// out by ranges of records, a part of the list each, then each range's
// entries written by one part: no two parts write one entry.
bool MapSlots(const Workers& workers, std::span<const SortItem> list, std::span<std::uint32_t> slot_of) {
  const std::size_t total = list.size();
  const std::size_t ranges = std::max<std::size_t>(workers.count(), 1);
  const std::size_t range_size = std::max<std::size_t>((slot_of.size() + ranges - 1) / ranges, 1);
  const auto fill_range = [&](std::size_t range) {
    const std::size_t first = std::min(slot_of.size(), range * range_size);
    const std::size_t last = std::min(slot_of.size(), first + range_size);
    std::fill(slot_of.begin() + static_cast<std::ptrdiff_t>(first), slot_of.begin() + static_cast<std::ptrdiff_t>(last),
              kNotListed);
  };
  bool listed_twice = false;
  if (ranges == 1 || total < kLeastSetupPart) {
    for (std::size_t range = 0; range < ranges; ++range) fill_range(range);
    for (std::size_t slot = 0; slot < total; ++slot) {
      const std::uint32_t record = list[slot].record;
      if (record == 0) continue;
      listed_twice |= slot_of[record] != kNotListed;
      slot_of[record] = static_cast<std::uint32_t>(slot);
    }
    return listed_twice;
  }
  using Sorted = std::vector<std::vector<RecordSlot>>;  // by range of records
  const std::vector<Sorted> parts = ResultsOfParts<Sorted>(
      workers, total, kLeastSetupPart, [&](std::size_t first, std::size_t last) {
        Sorted sorted(ranges);
        for (std::vector<RecordSlot>& range : sorted) range.reserve((last - first) / ranges * 5 / 4 + 16);
        for (std::size_t slot = first; slot < last; ++slot) {
          const std::uint32_t record = list[slot].record;
          if (record != 0) sorted[record / range_size].push_back({record, static_cast<std::uint32_t>(slot)});
        }
        return sorted;
      });
  for (const std::uint8_t twice :
       ResultsOfParts<std::uint8_t>(workers, ranges, 1, [&](std::size_t first_range, std::size_t last_range) {
         bool found = false;
         for (std::size_t range = first_range; range < last_range; ++range) {
           fill_range(range);
           for (const Sorted& part : parts) {
             for (const RecordSlot& entry : part[range]) {
               found |= slot_of[entry.record] != kNotListed;
               slot_of[entry.record] = entry.slot;
             }
           }
         }
         return static_cast<std::uint8_t>(found);
       })) {
    listed_twice |= twice != 0;
  }
  return listed_twice;
}

// The end of the chunk that starts at slot `begin`: its lines fit in
// `budget` bytes, and it holds at least one file.
std::size_t ChunkEnd(std::span<const SortItem> list, std::size_t begin, std::size_t budget) {
  std::size_t end = begin;
  std::size_t bytes = 0;
  while (end < list.size() && (end == begin || bytes + list[end].line_length <= budget)) bytes += list[end++].line_length;
  return end;
}

}  // namespace quorix::file_list
