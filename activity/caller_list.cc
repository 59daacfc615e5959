#include "activity/caller_list.h"

#include <array>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace quorix {

void CallerList::InsertCaller(PackedDateTime key, const CallerEntry& entry) {
  const std::size_t index = times_.size();
  // Insertion numbers are kept in 32 bits.
  if (index > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  if (index % kBlockEntries == 0) blocks_.push_back(std::make_unique<CallerEntry[]>(kBlockEntries));
  blocks_.back()[index % kBlockEntries] = entry;
  times_.push_back(key);
  sorted_ = false;
}

void CallerList::Sort() const {
  constexpr unsigned kDigitBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  constexpr unsigned kDigits = (32 + kDigitBits - 1) / kDigitBits;
  const std::size_t n = times_.size();
  const auto digit = [](PackedDateTime time, unsigned d) {
    return static_cast<std::size_t>(time >> (d * kDigitBits)) & (kBuckets - 1);
  };

  // The calls from the last insertion back: each stable pass on a digit of
  // the time keeps that order among equal times.
  order_.resize(n);
  std::vector<std::array<std::size_t, kBuckets>> counts(kDigits);
  for (std::size_t i = 0; i < n; ++i) {
    const auto index = static_cast<std::uint32_t>(n - 1 - i);
    order_[i] = index;
    for (unsigned d = 0; d < kDigits; ++d) ++counts[d][digit(times_[index], d)];
  }
  if (n < 2) return;

  std::vector<std::uint32_t> other;
  for (unsigned d = 0; d < kDigits; ++d) {
    std::array<std::size_t, kBuckets>& count = counts[d];
    if (count[digit(times_[0], d)] == n) continue;  // one value for every call: nothing moves
    std::size_t start = 0;
    for (std::size_t& c : count) start += std::exchange(c, start);
    if (other.empty()) other.resize(n);
    for (const std::uint32_t index : order_) other[count[digit(times_[index], d)]++] = index;
    order_.swap(other);
  }
}

CallerList::const_iterator CallerList::begin() const {
  if (!sorted_) {
    Sort();
    sorted_ = true;
  }
  return {this, 0};
}

namespace {

// Reading in time order jumps between the nodes' entries; asking for one a
// few calls ahead hides most of the wait for memory.
constexpr std::size_t kReadAhead = 8;

}  // namespace

CallerList::const_iterator::value_type CallerList::const_iterator::operator*() const {
  const std::vector<std::uint32_t>& order = list_->order_;
  if (position_ + kReadAhead < order.size()) {
    const std::uint32_t ahead = order[position_ + kReadAhead];
    __builtin_prefetch(&list_->EntryAt(ahead));
    __builtin_prefetch(&list_->times_[ahead]);
  }
  const std::uint32_t index = order[position_];
  return {list_->times_[index], list_->EntryAt(index)};
}

}  // namespace quorix
