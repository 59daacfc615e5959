// Switch blocks written as number ranges, "1-8,12": the form in which the
// settings tool shows and reads the node and file area selections.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"

namespace quorix::tools {

// The numbers 1 to count whose entry in `on` is true, as ascending ranges.
std::string FormatRanges(const std::vector<bool>& on);

// Parses "1-8, 12" into count flags (index n - 1 for number n). Blanks around
// items are allowed; an empty text selects nothing. A number outside 1 to
// count, a reversed range or stray text is refused, naming `field`.
Result<std::vector<bool>> ParseRanges(std::string_view text, int count, std::string_view field);

}  // namespace quorix::tools
