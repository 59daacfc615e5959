#include "activity/caller_list.h"

#include "work/large_buffers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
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
      slab.entries = MakeLargeArray<std::byte>(slab.blocks * kBlockEntries * sizeof(CallerEntry));
      slab.times = MakeLargeArray<PackedDateTime>(slab.blocks * kBlockEntries);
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

namespace {

// The widest digit, for long lists; a shorter list sorts on narrower digits,
// down to the least: a pass costs its items and its buckets, and any width
// gives the same stable order.
constexpr unsigned kDigitBits = 11;
constexpr unsigned kLeastDigitBits = 4;
// Calls per part of the ordering shared out among workers.
constexpr std::size_t kLeastOrderingPart = std::size_t{1} << 16;

std::size_t Digit(std::uint64_t item, unsigned d, unsigned bits) {
  return static_cast<std::size_t>(item >> (32 + d * bits)) & ((std::size_t{1} << bits) - 1);
}

}  // namespace

void CallerList::Order(const Workers& workers) const {
  if (sorted_) return;
  const std::size_t n = size_;
  const std::size_t parts =
      workers.count() == 0 ? 1 : std::clamp<std::size_t>(n / kLeastOrderingPart, 1, workers.count());
  const Workers no_workers;
  const auto part_begin = [&](std::size_t part) { return n * part / parts; };
  const unsigned bits = std::clamp<unsigned>(static_cast<unsigned>(std::bit_width(n)), kLeastDigitBits, kDigitBits);
  const std::size_t buckets = std::size_t{1} << bits;
  const unsigned digits = (32 + bits - 1) / bits;
  // Each part's count of calls per bucket, for the digit being sorted on:
  // part p's counts start at p * buckets.
  std::vector<std::size_t> counts(parts * buckets);
  const auto each_part = [&](const std::function<void(std::size_t)>& work) {
    RunInParts(parts > 1 ? workers : no_workers, parts, 1, [&](std::size_t first, std::size_t last) {
      for (std::size_t part = first; part < last; ++part) work(part);
    });
  };

  // The times go along with the insertion numbers, so that every pass reads
  // its items in a row. The calls from the last insertion back: each stable
  // pass on a digit of the time keeps that order among equal times.
  std::unique_ptr<std::uint64_t[]> items = MakeLargeArray<std::uint64_t>(n);
  each_part([&](std::size_t part) {
    for (std::size_t i = part_begin(part); i < part_begin(part + 1); ++i) {
      const std::size_t index = n - 1 - i;
      items[i] = std::uint64_t{TimeAt(index)} << 32 | index;
    }
  });
  std::unique_ptr<std::uint64_t[]> other;
  for (unsigned d = 0; d < digits && n > 1; ++d) {
    each_part([&](std::size_t part) {
      std::size_t* count = counts.data() + part * buckets;
      std::fill_n(count, buckets, std::size_t{0});
      for (std::size_t i = part_begin(part); i < part_begin(part + 1); ++i) ++count[Digit(items[i], d, bits)];
    });
    std::size_t start = 0;
    bool moves = true;
    for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
      std::size_t total = 0;
      for (std::size_t part = 0; part < parts; ++part) total += counts[part * buckets + bucket];
      if (total == n) moves = false;  // one value for every call: nothing moves
      // Each part's items of the bucket go after those of the parts before.
      for (std::size_t part = 0; part < parts; ++part) {
        start += std::exchange(counts[part * buckets + bucket], start);
      }
    }
    if (!moves) continue;
    if (other == nullptr) {
      other = MakeLargeArray<std::uint64_t>(n);
    }
    each_part([&](std::size_t part) {
      std::size_t* place = counts.data() + part * buckets;
      for (std::size_t i = part_begin(part); i < part_begin(part + 1); ++i) {
        other[place[Digit(items[i], d, bits)]++] = items[i];
      }
    });
    items.swap(other);
  }
  order_ = std::move(items);
  sorted_ = true;
}

CallerList::const_iterator CallerList::At(std::size_t position) const {
  Order(Workers());
  return {this, std::min(position, size_)};
}

namespace {

// Reading in time order jumps between the nodes' entries; asking for one a
// few calls ahead hides most of the wait for memory.
constexpr std::size_t kReadAhead = 8;

}  // namespace

CallerList::const_iterator::value_type CallerList::const_iterator::operator*() const {
  const std::uint64_t* order = list_->order_.get();
  if (position_ + kReadAhead < list_->size_) {
    __builtin_prefetch(&list_->EntryAt(static_cast<std::uint32_t>(order[position_ + kReadAhead])));
  }
  const std::uint64_t item = order[position_];
  return {static_cast<PackedDateTime>(item >> 32), list_->EntryAt(static_cast<std::uint32_t>(item))};
}

}  // namespace quorix
