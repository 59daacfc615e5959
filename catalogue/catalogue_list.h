// The catalogue list: one small entry (sort key and record number) per taken
// file, never the record itself. Its order is area number, then file name, in
// byte order; among equal keys the record read later comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/file_record.h"
#include "files/file_system.h"
#include "text/fixed_string.h"
#include "work/large_buffers.h"
#include "text/status.h"
#include "work/task_pool.h"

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
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::uint32_t record = 0;
  std::uint8_t length = 0;
  std::uint8_t line_length = 0;  // the file's predicted line in the file list, CR LF included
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
  explicit ItemList(std::size_t size)
      : room_(size > 0 ? static_cast<SortItem*>(::operator new(size * sizeof(SortItem))) : nullptr),
        data_(room_.get()),
        size_(size) {
    AdviseHugePages(data_, size_ * sizeof(SortItem));
  }
  // The items of a list made in one thread, kept where they are.
  explicit ItemList(std::vector<SortItem>&& items) : made_(std::move(items)), data_(made_.data()), size_(made_.size()) {}

  SortItem* data() { return data_; }
  std::size_t size() const { return size_; }
  std::span<SortItem> items() { return {data_, size_}; }
  std::span<const SortItem> items() const { return {data_, size_}; }

 private:
  struct Free {
    void operator()(SortItem* room) const { ::operator delete(room); }
  };
  std::unique_ptr<SortItem, Free> room_;
  std::vector<SortItem> made_;
  SortItem* data_ = nullptr;
  std::size_t size_ = 0;
};

// Lists shorter than this are sorted whole: the buckets' counts would cost
// more than they save.
inline constexpr std::size_t kBucketedListLength = std::size_t{1000} * 256 / 16;

// The number of items in each bucket of the ordering (the area's three digits
// and the name's first character), counted while the items are made.
class BucketCounts {
 public:
  // Zeros the counts; until then nothing is counted.
  void Start();
  bool started() const { return !counts_.empty(); }
  // Counts items here, one thread at a time.
  void Add(std::span<const SortItem> items);
  // Counts items while other threads count theirs.
  void AddShared(std::span<const SortItem> items);
  std::span<std::uint32_t> counts() { return counts_; }

 private:
  std::vector<std::uint32_t> counts_;
};

// The items of the pieces in one list, in list order: the order that
// inserting each item before the first key not smaller than its own would
// give, items added in record order. `counts`, when started, counted every
// item of the pieces: the items then go from the pieces straight to their
// buckets' places (the pieces let go once every item is placed), and each
// bucket is sorted. Else the pieces are joined and sorted whole. With a pool,
// each worker places and sorts a range of buckets; without one everything
// runs inline.
ItemList OrderPieces(std::span<std::vector<SortItem>> pieces, BucketCounts& counts, TaskPool* pool);

}  // namespace quorix
