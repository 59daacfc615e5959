// The top callers and message writers bulletin: one two-column box, place by
// place.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/file_system.h"
#include "users/ranking.h"

namespace quorix {

// Writes N rows from the sorted callers and message writers Rankings; gives
// the bulletin's size in bytes.
Result<std::uint64_t> WriteCallersBulletin(FileSystem& files, int places, const Ranking& callers,
                                           const Ranking& writers, std::string_view path);

}  // namespace quorix
