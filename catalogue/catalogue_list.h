// The catalogue list: one small entry (sort key and record number) per taken
// file, never the record itself. Its order is area number, then file name, in
// byte order; among equal keys the record read later comes first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "catalogue/file_record.h"
#include "files/file_system.h"
#include "text/fixed_string.h"
#include "work/large_buffers.h"
#include "text/status.h"
#include "work/workers.h"

namespace quorix {

inline constexpr std::size_t kSortKeyCapacity = 16;

// The area number in three digits with leading zeros ("000" for an area of
// four or more digits) followed by the file name, cut to 16 characters.
FixedString<kSortKeyCapacity> SortKey(unsigned area, std::string_view name);

// A sort key as two big-endian words of its characters, padded with zeros:
// comparing the words compares the characters as unsigned bytes, and the
// length settles keys that differ only by trailing zero characters (the
// shorter, a prefix, is the smaller). The line length rides along for the
// listing pass; the order ignores it.
struct SortItem {
  std::uint64_t high = 0;  // key characters 0 to 7: the area's three digits, then the name
  std::uint64_t low = 0;   // key characters 8 to 15
  std::uint32_t record = 0;
  std::uint8_t length = 0;       // the key's length in characters
  std::uint8_t line_length = 0;  // the file's predicted line in the file list, CR LF included

  // The key's three area digits as characters, packed: equal for the items
  // of one area.
  std::uint32_t area_digits() const { return static_cast<std::uint32_t>(high >> 40); }
};
static_assert(kSortKeyCapacity == 16, "two words hold the key");

// The item of a key; the key's first three characters must be digits, as
// SortKey makes them.
SortItem MakeSortItem(std::string_view key, std::uint32_t record);
// The item of a file in `area` named `name` (up to 12 characters): the item
// of SortKey(area, name), built in place.
SortItem MakeSortItem(unsigned area, std::string_view name, std::uint32_t record);
// The key an item holds.
FixedString<kSortKeyCapacity> KeyOf(const SortItem& item);

// Key first; of equal keys the later record first.
inline bool ListedBefore(const SortItem& a, const SortItem& b) {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  if (a.length != b.length) return a.length < b.length;
  return a.record > b.record;
}

// Items in room made once and left unset: the workers that fill a list, not
// the thread that makes it, first touch its pages.
class ItemList {
 public:
  ItemList() = default;
  // Bytes, so that making the room sets nothing; the items there begin as
  // the bytes' room is made (SortItem is an aggregate).
  explicit ItemList(std::size_t size)
      : room_(size > 0 ? MakeLargeArray<std::byte>(size * sizeof(SortItem)) : nullptr),
        data_(room_ ? std::launder(reinterpret_cast<SortItem*>(room_.get())) : nullptr),
        size_(size) {}
  // The items of a list made in one thread, kept where they are.
  explicit ItemList(std::vector<SortItem>&& items) : made_(std::move(items)), data_(made_.data()), size_(made_.size()) {}

  SortItem* data() { return data_; }
  std::size_t size() const { return size_; }
  std::span<SortItem> items() { return {data_, size_}; }
  std::span<const SortItem> items() const { return {data_, size_}; }

 private:
  std::unique_ptr<std::byte[]> room_;
  std::vector<SortItem> made_;
  SortItem* data_ = nullptr;
  std::size_t size_ = 0;
};
static_assert(alignof(SortItem) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

// Lists shorter than this are sorted whole: the buckets' counts would cost
// more than they save.
inline constexpr std::size_t kBucketedListLength = std::size_t{1000} * 256 / 16;

// Consecutive items of one bucket of the ordering (the area's three digits
// and the name's first character): items of a bucket often come together
// (an area's files added in name order), so a block's items are counted as
// runs where they are made and the runs added up where they are taken.
struct BucketRun {
  std::uint32_t bucket = 0;
  std::uint32_t items = 0;
};
// Appends the runs of `items` to `runs`.
void AppendBucketRuns(std::span<const SortItem> items, std::vector<BucketRun>& runs);

// The number of items in each bucket of the ordering, counted while the
// items are made.
class BucketCounts {
 public:
  // Zeros the counts; until then nothing is counted.
  void Start();
  bool started() const { return !counts_.empty(); }
  void Add(std::span<const SortItem> items);
  void Add(std::span<const BucketRun> runs);
  std::span<std::uint32_t> counts() { return counts_; }

 private:
  std::vector<std::uint32_t> counts_;
};

// The items of the pieces in one list, in list order: the order that
// inserting each item before the first key not smaller than its own would
// give, items added in record order. `counts`, when started, counted every
// item of the pieces: the items then go from the pieces straight to their
// buckets' places (the pieces let go once every item is placed), and each
// bucket is sorted. Else the pieces are joined and sorted whole. With
// workers, each places and sorts a range of buckets; without, everything
// runs inline.
ItemList OrderPieces(std::span<std::vector<SortItem>> pieces, BucketCounts& counts, const Workers& workers);


}  // namespace quorix
