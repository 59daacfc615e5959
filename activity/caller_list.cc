#include "activity/caller_list.h"

#include <algorithm>
#include <limits>
#include <new>

namespace quorix {

void CallerList::InsertCaller(PackedDateTime key, const CallerEntry& entry) {
  const std::size_t index = order_.size();
  // The insertion number must fit the lower half of the order word.
  if (index > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  if (index % kBlockEntries == 0) blocks_.push_back(std::make_unique<CallerEntry[]>(kBlockEntries));
  blocks_.back()[index % kBlockEntries] = entry;
  const auto reversed = std::numeric_limits<std::uint32_t>::max() - static_cast<std::uint32_t>(index);
  order_.push_back(static_cast<std::uint64_t>(key) << 32 | reversed);
  sorted_ = false;
}

CallerList::const_iterator CallerList::begin() const {
  if (!sorted_) {
    std::sort(order_.begin(), order_.end());
    sorted_ = true;
  }
  return {this, 0};
}

namespace {

std::size_t InsertionNumber(std::uint64_t word) {
  return std::numeric_limits<std::uint32_t>::max() - static_cast<std::uint32_t>(word);
}

// Reading in time order jumps between the nodes' entries; asking for one a
// few calls ahead hides most of the wait for memory.
constexpr std::size_t kReadAhead = 8;

}  // namespace

CallerList::const_iterator::value_type CallerList::const_iterator::operator*() const {
  const std::vector<std::uint64_t>& order = list_->order_;
  if (position_ + kReadAhead < order.size()) {
    __builtin_prefetch(&list_->EntryAt(InsertionNumber(order[position_ + kReadAhead])));
  }
  const std::uint64_t word = order[position_];
  return {static_cast<PackedDateTime>(word >> 32), list_->EntryAt(InsertionNumber(word))};
}

}  // namespace quorix
