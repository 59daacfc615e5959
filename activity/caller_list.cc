#include "activity/caller_list.h"

#include <array>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace quorix {

void CallerList::InsertCaller(PackedDateTime key, const CallerEntry& entry) {
  const std::size_t index = times_.size();
  // The insertion number must fit the lower half of the order word.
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
  const auto digit = [](std::uint64_t word, unsigned d) {
    return static_cast<std::size_t>(word >> (32 + d * kDigitBits)) & (kBuckets - 1);
  };

  // The words from the last insertion back: ordered by the reversed insertion
  // number, which each stable pass on the time keeps among equal times.
  order_.resize(n);
  std::vector<std::array<std::size_t, kBuckets>> counts(kDigits);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t index = n - 1 - i;
    const std::uint64_t word = static_cast<std::uint64_t>(times_[index]) << 32 |
                               (std::numeric_limits<std::uint32_t>::max() - static_cast<std::uint32_t>(index));
    order_[i] = word;
    for (unsigned d = 0; d < kDigits; ++d) ++counts[d][digit(word, d)];
  }
  if (n < 2) return;

  std::vector<std::uint64_t> other;
  for (unsigned d = 0; d < kDigits; ++d) {
    std::array<std::size_t, kBuckets>& count = counts[d];
    if (count[digit(order_[0], d)] == n) continue;  // one value for every call: nothing moves
    std::size_t start = 0;
    for (std::size_t& c : count) start += std::exchange(c, start);
    if (other.empty()) other.resize(n);
    for (const std::uint64_t word : order_) other[count[digit(word, d)]++] = word;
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
