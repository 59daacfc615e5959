// The top uploaders and downloaders bulletin: one box with file counts and
// megabytes, place by place.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/file_system.h"
#include "users/ranking.h"

namespace quorix {

// Writes N rows from the sorted uploaders and downloaders Rankings; gives
// the bulletin's size in bytes.
Result<std::uint64_t> WriteTransfersBulletin(FileSystem& files, int places, const Ranking& uploaders,
                                             const Ranking& downloaders, std::string_view path);

}  // namespace quorix
