#include "activity/caller_list.h"

#include <utility>

namespace quorix {

void CallerList::InsertCaller(PackedDateTime key, CallerEntry entry) {
  // The hint is the first call of an equal time: the new one goes just before it.
  items_.emplace_hint(items_.lower_bound(key), key, std::move(entry));
}

}  // namespace quorix
