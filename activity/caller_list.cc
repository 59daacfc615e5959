#include "activity/caller_list.h"

#include "common/huge_pages.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace quorix {

CallerList::Block& CallerList::BlockFor(std::size_t index) {
  if (index % kBlockEntries == 0 && index / kBlockEntries == blocks_.size()) {
    if (slabs_.empty() || slabs_.back().used == slabs_.back().blocks) {
      // Each slab as large as all before it, up to a bound.
      Slab slab;
      slab.blocks = std::clamp<std::size_t>(blocks_.size(), 1, kLargestSlabBlocks);
      slab.entries = std::make_unique_for_overwrite<std::byte[]>(slab.blocks * kBlockEntries * sizeof(CallerEntry));
      slab.times = std::make_unique_for_overwrite<PackedDateTime[]>(slab.blocks * kBlockEntries);
      AdviseHugePages(slab.entries.get(), slab.blocks * kBlockEntries * sizeof(CallerEntry));
      AdviseHugePages(slab.times.get(), slab.blocks * kBlockEntries * sizeof(PackedDateTime));
      slabs_.push_back(std::move(slab));
    }
    Slab& slab = slabs_.back();
    blocks_.push_back(Block{slab.entries.get() + slab.used * kBlockEntries * sizeof(CallerEntry),
                            slab.times.get() + slab.used * kBlockEntries});
    ++slab.used;
  }
  return blocks_[index / kBlockEntries];
}

void CallerList::InsertCaller(PackedDateTime key, const CallerEntry& entry) {
  // Insertion numbers are kept in 32 bits.
  if (size_ > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  Block& block = BlockFor(size_);
  const std::size_t at = size_ % kBlockEntries;
  Room(block.entries + at * sizeof(CallerEntry), block.times + at, 1).Put(0, key, entry);
  ++size_;
  sorted_ = false;
}

std::vector<CallerList::Room> CallerList::Reserve(std::size_t count) {
  if (count > std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1 - size_) throw std::bad_alloc();
  std::vector<Room> rooms;
  while (count > 0) {
    Block& block = BlockFor(size_);
    const std::size_t at = size_ % kBlockEntries;
    const std::size_t taken = std::min(count, kBlockEntries - at);
    rooms.push_back(Room(block.entries + at * sizeof(CallerEntry), block.times + at, taken));
    size_ += taken;
    count -= taken;
  }
  sorted_ = false;
  return rooms;
}

void CallerList::Sort() const {
  constexpr unsigned kDigitBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  constexpr unsigned kDigits = (32 + kDigitBits - 1) / kDigitBits;
  const std::size_t n = size_;
  const auto digit = [](PackedDateTime time, unsigned d) {
    return static_cast<std::size_t>(time >> (d * kDigitBits)) & (kBuckets - 1);
  };

  // The calls from the last insertion back: each stable pass on a digit of
  // the time keeps that order among equal times.
  // Both orders are touched first here.
  if (order_.capacity() < n) {
    order_.reserve(n);
    AdviseHugePages(order_.data(), n * sizeof(std::uint32_t));
  }
  order_.resize(n);
  std::vector<std::array<std::size_t, kBuckets>> counts(kDigits);
  for (std::size_t i = 0; i < n; ++i) {
    const auto index = static_cast<std::uint32_t>(n - 1 - i);
    order_[i] = index;
    const PackedDateTime time = TimeAt(index);
    for (unsigned d = 0; d < kDigits; ++d) ++counts[d][digit(time, d)];
  }
  if (n < 2) return;

  std::vector<std::uint32_t> other;
  for (unsigned d = 0; d < kDigits; ++d) {
    std::array<std::size_t, kBuckets>& count = counts[d];
    if (count[digit(TimeAt(0), d)] == n) continue;  // one value for every call: nothing moves
    std::size_t start = 0;
    for (std::size_t& c : count) start += std::exchange(c, start);
    if (other.empty()) {
      other.reserve(n);
      AdviseHugePages(other.data(), n * sizeof(std::uint32_t));
      other.resize(n);
    }
    for (const std::uint32_t index : order_) other[count[digit(TimeAt(index), d)]++] = index;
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
    __builtin_prefetch(&list_->blocks_[ahead / kBlockEntries].times[ahead % kBlockEntries]);
  }
  const std::uint32_t index = order[position_];
  return {list_->TimeAt(index), list_->EntryAt(index)};
}

}  // namespace quorix
