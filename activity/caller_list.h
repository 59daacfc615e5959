// The list of new calls of a run, across all nodes, in time order; the
// who-called bulletin is written from it.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "common/packed_datetime.h"

namespace quorix {

// One listed call.
struct CallerEntry {
  char new_user_mark = ' ';  // '*' when the call added a new user
  std::string time;          // up to 5 characters: "hh:mm"
  std::string name;          // up to 24
  std::string node;          // up to 3: the node number with blanks in front
  std::string location;      // up to 24
  std::string baud;          // up to 10: the call's baud label

  friend bool operator==(const CallerEntry&, const CallerEntry&) = default;
};

// Calls in ascending order of their packed date-times; a call inserted with
// the same time as calls already listed goes in front of them.
class CallerList {
 public:
  using Items = std::multimap<PackedDateTime, CallerEntry>;

  void InsertCaller(PackedDateTime key, CallerEntry entry);

  Items::const_iterator begin() const { return items_.begin(); }
  Items::const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

 private:
  // A balanced tree keeps the order without a walk along the list per call.
  Items items_;
};

}  // namespace quorix
