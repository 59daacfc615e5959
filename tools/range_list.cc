/*
 * Converts between a vector of switches and the text form of number ranges, in both directions.
 * Entry n - 1 stands for number n, so index and text differ by one throughout. What FormatRanges
 * gives parses back to the same vector when `count` is its size. The reverse need not hold, since
 * parsing also takes blanks, overlaps and any order: "3,1-2" comes back as "1-3".
 */
#include "tools/range_list.h"

#include <charconv>

#include "text/text.h"
#include "tools/tool_error.h"

namespace quorix::tools {

std::string FormatRanges(const std::vector<bool>& on) {
  std::string text;
  const int count = static_cast<int>(on.size());
  for (int n = 0; n < count;) {
    if (!on[n]) {
      ++n;
      continue;
    }
    // With entries 0 to 2 and 4 on, the first run has n = 0 and last = 2 and gives "1-3"; the
    // second is a single entry and gives "5".
    int last = n;
    while (last + 1 < count && on[last + 1]) ++last;
    if (!text.empty()) text += ',';
    text += std::to_string(n + 1);
    if (last > n) text += '-' + std::to_string(last + 1);
    n = last + 1;
  }
  return text;
}

Result<std::vector<bool>> ParseRanges(std::string_view text, int count, std::string_view field) {
  std::vector<bool> on(static_cast<std::size_t>(count), false);
  if (TrimBlanks(text).empty()) return on;
  const std::string range_rule = "1 to " + std::to_string(count);
  auto number = [&](std::string_view item, int& value) -> Status {
    item = TrimBlanks(item);
    const auto* end = item.data() + item.size();
    const auto parsed = std::from_chars(item.data(), end, value);
    // from_chars stops at the first character that does not fit, so the end has to be compared:
    // "8x", or the "2-3" left from "1-2-3", would otherwise pass. A number too large for int fails
    // here also.
    if (item.empty() || parsed.ec != std::errc() || parsed.ptr != end) {
      return InvalidValue(field, Quoted(item) + " is not a number");
    }
    if (value < 1 || value > count) {
      return InvalidValue(field, std::to_string(value) + " is outside " + range_rule);
    }
    return Status::Ok();
  };
  std::size_t start = 0;
  // The comparison is <= so that a trailing comma, as in "5,", gets one more turn with an empty
  // item and is refused.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view item = text.substr(start, comma - start);
    if (TrimBlanks(item).empty()) return InvalidValue(field, "empty item in " + Quoted(text));
    const std::size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    QX_TRY(number(item.substr(0, dash), first));
    last = first;
    if (dash != std::string_view::npos) {
      QX_TRY(number(item.substr(dash + 1), last));
      if (last < first) {
        return InvalidValue(field, "range " + Quoted(TrimBlanks(item)) + " runs backwards");
      }
    }
    for (int n = first; n <= last; ++n) on[static_cast<std::size_t>(n - 1)] = true;
    start = comma + 1;
  }
  return on;
}

}  // namespace quorix::tools
