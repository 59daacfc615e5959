// The who-called-yesterday bulletin: every new call of the run in time
// order, in screens of at most 16 calls, with a count of new users and calls.
#pragma once

#include <cstdint>
#include <string_view>

#include "activity/caller_list.h"
#include "files/file_system.h"
#include "work/workers.h"

namespace quorix {

// Gives the bulletin's size in bytes. With workers, the call lines are
// formatted by them, a block of calls at a time, and written in order.
Result<std::uint64_t> WriteWhoCalledBulletin(FileSystem& files, const CallerList& callers, std::string_view path,
                                             const Workers& workers = Workers());

}  // namespace quorix
