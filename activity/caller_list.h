// The list of new calls of a run, across all nodes, in time order; the
// who-called bulletin is written from it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/packed_datetime.h"
#include "text/truncating_string.h"
#include "work/workers.h"

namespace quorix {

// One listed call: fixed-width fields, no storage of its own elsewhere.
struct CallerEntry {
  char new_user_mark = ' ';   // '*' when the call added a new user
  TruncatingString<5> time;   // "hh:mm"
  TruncatingString<24> name;
  TruncatingString<3> node;   // the node number with blanks in front
  TruncatingString<24> location;
  TruncatingString<10> baud;  // the call's baud label

  friend bool operator==(const CallerEntry&, const CallerEntry&) = default;
};

// Calls in ascending order of their packed date-times; a call inserted with
// the same time as calls already listed goes in front of them, as inserting
// each before the first listed call of the same or a later time would give.
//
// Entries are stored in insertion order in blocks (no allocation per call,
// no copying when the list grows), their times in blocks beside them, so that
// room taken for a run of calls may be filled on other threads; reading the list
// orders the insertion numbers once: a radix sort on the time, stable, over
// the calls taken from the last inserted back, which puts a later insertion
// before an earlier one of the same time.
class CallerList {
 public:
  class const_iterator {
   public:
    using value_type = std::pair<PackedDateTime, const CallerEntry&>;
    using difference_type = std::ptrdiff_t;

    struct Arrow {
      value_type item;
      const value_type* operator->() const { return &item; }
    };

    const_iterator() = default;
    value_type operator*() const;
    Arrow operator->() const { return {**this}; }
    const_iterator& operator++() {
      ++position_;
      return *this;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.position_ == b.position_; }

   private:
    friend class CallerList;
    const_iterator(const CallerList* list, std::size_t position) : list_(list), position_(position) {}
    const CallerList* list_ = nullptr;
    std::size_t position_ = 0;
  };

  CallerList() = default;
  CallerList(CallerList&&) noexcept = default;
  CallerList& operator=(CallerList&&) noexcept = default;

  void InsertCaller(PackedDateTime key, const CallerEntry& entry);

  // Room for calls: `count` places in insertion order, each to be filled
  // once with Put.
  class Room {
   public:
    std::size_t count() const { return count_; }
    void Put(std::size_t place, PackedDateTime key, const CallerEntry& entry) const {
      new (entries_ + place * sizeof(CallerEntry)) CallerEntry(entry);
      times_[place] = key;
    }

   private:
    friend class CallerList;
    Room(std::byte* entries, PackedDateTime* times, std::size_t count)
        : entries_(entries), times_(times), count_(count) {}
    std::byte* entries_;
    PackedDateTime* times_;
    std::size_t count_;
  };
  // Room for the next `count` calls, as if each were inserted in turn: a
  // piece per block they reach. The places may be filled on other threads,
  // while the list takes further calls; the list is read only once every
  // place is filled.
  std::vector<Room> Reserve(std::size_t count);

  // Orders the list for reading, shared out among the workers when there are
  // any; reading orders it here when nothing did.
  void Order(const Workers& workers) const;

  const_iterator begin() const { return At(0); }
  // The call at `position` of the list in time order, and those after it.
  const_iterator At(std::size_t position) const;
  const_iterator end() const { return {this, size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr std::size_t kBlockEntries = 4096;

  // Storage for entries, left unset: the place of a call holds an entry from
  // the time it is filled (by InsertCaller or through a Room), which
  // happens before the list is read. Blocks are cut from slabs that hold
  // more blocks the longer the list grows, so that a long list takes few
  // allocations: each would change the process's memory map, which holds
  // up the threads filling rooms meanwhile.
  struct Block {
    std::byte* entries;
    PackedDateTime* times;
  };
  struct Slab {
    std::unique_ptr<std::byte[]> entries;
    std::unique_ptr<PackedDateTime[]> times;
    std::size_t blocks = 0;  // how many it holds
    std::size_t used = 0;    // how many of them are cut
  };
  static constexpr std::size_t kLargestSlabBlocks = 64;

  const CallerEntry& EntryAt(std::size_t index) const {
    const std::byte* place = blocks_[index / kBlockEntries].entries + index % kBlockEntries * sizeof(CallerEntry);
    return *std::launder(reinterpret_cast<const CallerEntry*>(place));
  }
  PackedDateTime TimeAt(std::size_t index) const { return blocks_[index / kBlockEntries].times[index % kBlockEntries]; }
  // The block that index falls in, made when it is the next one.
  Block& BlockFor(std::size_t index);

  static_assert(std::is_trivially_destructible_v<CallerEntry>, "places are never destroyed one by one");

  std::vector<Slab> slabs_;
  std::vector<Block> blocks_;
  std::size_t size_ = 0;
  // In list order, each call's time (high half) and insertion number.
  mutable std::unique_ptr<std::uint64_t[]> order_;
  mutable bool sorted_ = true;
};

}  // namespace quorix
