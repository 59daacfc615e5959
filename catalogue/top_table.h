// The TopTable: the most downloaded taken files, slot 1 first. Sixteen slots
// are kept so that the table holds one file more than the fifteen shown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorix {

inline constexpr std::size_t kTopSlots = 16;
inline constexpr std::size_t kTopShown = 15;

struct TopSlot {
  std::uint32_t record = 0;  // 0 for an empty slot
  std::uint16_t downloads = 0;
  friend bool operator==(const TopSlot&, const TopSlot&) = default;
};

using TopTable = std::array<TopSlot, kTopSlots>;

void ClearTopTable(TopTable& table);

// Puts the file before the first slot with fewer downloads, moving the rest
// down and dropping the last; a file with no more downloads than every slot
// (0 downloads included) changes nothing. Equal counts keep the earlier file
// ahead.
void TopInsert(TopTable& table, std::uint32_t record, std::uint16_t downloads);

}  // namespace quorix
