/*
 * Keeps a fixed-size ranking in descending order of downloads by insertion.
 */
#include "catalogue/top_table.h"

#include <algorithm>

namespace quorix {

void ClearTopTable(TopTable& table) { table.fill(TopSlot{}); }

void TopInsert(TopTable& table, std::uint32_t record, std::uint16_t downloads) {
  // The strict comparison puts a new 5 in 9, 5, 3 after the old 5, moving 3 down.
  const auto place = std::find_if(table.begin(), table.end(),
                                  [&](const TopSlot& slot) { return slot.downloads < downloads; });
  if (place == table.end()) return;
  std::move_backward(place, table.end() - 1, table.end());
  *place = TopSlot{record, downloads};
}

}  // namespace quorix
