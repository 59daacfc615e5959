// The history records of the settings file decoded for a person to read.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "common/status.h"

namespace quorix::tools {

// First and last call as dates and times, calls per baud class, CPS
// averages, protocol and activity counts with their names, for each node.
// With no nodes named, every node that has a record with calls is shown;
// a named node is shown even when it has none. A named node outside 1 to
// 255 is refused; one whose record the file does not reach is reported so.
Result<std::string> DescribeNodeHistory(std::span<const std::byte> file, const std::vector<int>& nodes);

// "03-11-1996 14:05" for a packed date-time, "none" for 0.
std::string FormatCallTime(std::int32_t stored);

}  // namespace quorix::tools
