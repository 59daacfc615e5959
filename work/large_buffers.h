// Large buffers that a run fills once: advised to the system as candidates
// for huge pages, so that first touching them takes a fault per 2 MiB
// instead of one per 4 KiB page.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quorix {

// Advises the whole huge pages within the `bytes` at `data`, not yet touched,
// where the platform has them; elsewhere, and for smaller buffers, nothing.
void AdviseHugePages(void* data, std::size_t bytes);

// Room for `count` items in `items`, advised before it is first touched.
template <typename T>
void ReserveLarge(std::vector<T>& items, std::size_t count) {
  items.reserve(count);
  AdviseHugePages(items.data(), items.capacity() * sizeof(T));
}

// An array of `count` items left unset, advised before it is first touched.
template <typename T>
std::unique_ptr<T[]> MakeLargeArray(std::size_t count) {
  auto items = std::make_unique_for_overwrite<T[]>(count);
  AdviseHugePages(items.get(), count * sizeof(T));
  return items;
}

}  // namespace quorix
