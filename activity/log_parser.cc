#include "activity/log_parser.h"

#include <cstddef>

#include "activity/node_stats_merge.h"
#include "common/fixed_string.h"
#include "common/number_format.h"

namespace quorix {

namespace {

constexpr std::size_t kNameCapacity = 24;
constexpr std::size_t kLocationCapacity = 24;
constexpr std::size_t kTimeLength = 5;

bool Contains(std::string_view line, std::string_view text) {
  return !text.empty() && line.find(text) != std::string_view::npos;
}

// 1-based position of text in the line, 0 when it does not occur.
std::size_t PositionOf(std::string_view line, std::string_view text) {
  const std::size_t found = line.find(text);
  return found == std::string_view::npos ? 0 : found + 1;
}

// `count` characters from 1-based position `from`, clipped to the line.
std::string_view Copy(std::string_view line, std::size_t from, std::size_t count) {
  if (from < 1 || from > line.size()) return {};
  return line.substr(from - 1, count);
}

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t NumberOrZero(std::string_view text) { return ParseWholeNumber(text).value_or(0); }

PackedDateTime ParseLogTime(std::string_view line) {
  const std::size_t len = line.size();
  if (len < 8) return 0;  // the month would lie before the first character
  const auto hour = ParseWholeNumber(line.substr(0, 2));
  const auto minute = ParseWholeNumber(line.substr(3, 2));
  const auto year = ParseWholeNumber(line.substr(len - 2, 2));
  const auto day = ParseWholeNumber(line.substr(len - 5, 2));
  const auto month = ParseWholeNumber(line.substr(len - 8, 2));
  if (!hour || !minute || !year || !day || !month) return 0;
  const int full_year = *year <= 80 ? 2000 + *year : 1900 + *year;
  return PackDateTime(full_year, *month, *day, *hour, *minute, 0);
}

CallHeader ParseCallHeader(std::string_view line, const ActivityLabels& labels, NodeStats& run, int node) {
  CallHeader header;
  for (int b = 0; b < kBaudClasses; ++b) {
    const std::string& label = labels.baud_labels[b];
    if (Contains(line, label)) {
      header.baud_class = b;
      header.entry.baud = CutTo(label, 10);
      run.baud_calls[b] = AddWrapping(run.baud_calls[b], 1);
    }
  }
  header.entry.time = std::string(line.substr(0, kTimeLength));

  // The name runs from character 7 to two characters before the "[".
  const std::size_t open = PositionOf(line, "[");
  if (open > 8) header.entry.name = CutTo(Copy(line, 7, open - 8), kNameCapacity);

  // The location starts three characters after the "]" and ends before " at"
  // (when it lies behind the "]") or else before " on ".
  const std::size_t close = PositionOf(line, "]");
  const std::size_t start = close + 4;
  const std::size_t at = PositionOf(line, " at");
  const std::size_t stop = at > close + 2 ? at : PositionOf(line, " on ");  // first character after it
  if (stop > start) header.entry.location = CutTo(Copy(line, start, stop - start), kLocationCapacity);

  header.entry.node = FormatInt(node, 3);  // nodes run from 1 to 255
  return header;
}

void ScanActivityLine(std::string_view line, NodeStats& run, const ActivityLabels& labels, int baud_class,
                      char& new_user_mark) {
  bool cps_taken = false;
  std::int32_t cps = 0;
  if (Contains(line, "New user added")) new_user_mark = '*';

  const std::size_t marker = PositionOf(line, "(CPS =");
  if (marker != 0 && baud_class >= 0 && baud_class < kBaudClasses) {
    // The value stands between the marker (and its blank) and the line's last
    // character, normally ")".
    const std::size_t from = marker + 7;
    const std::size_t last = line.size() - 1;
    cps = NumberOrZero(last >= from ? Copy(line, from, last - from + 1) : std::string_view());
    const std::int32_t limit = NumberOrZero(labels.baud_labels[baud_class]);
    // Three times the baud figure or more is not a plausible speed (the
    // product formed in 32 bits, as the stored counters are).
    if (cps < WrapToInt32(3 * static_cast<std::int64_t>(limit))) {
      cps_taken = true;
      run.baud_cps[baud_class] = AddWrapping(run.baud_cps[baud_class], cps);
      run.baud_transfers[baud_class] = AddWrapping(run.baud_transfers[baud_class], 1);
    }
  }

  for (int k = 0; k < kProtocolClasses; ++k) {
    if (!Contains(line, labels.protocol_match[k])) continue;
    run.protocol_uses[k] = AddWrapping(run.protocol_uses[k], 1);
    if (cps_taken) {
      run.protocol_cps[k] = AddWrapping(run.protocol_cps[k], cps);
      run.protocol_transfers[k] = AddWrapping(run.protocol_transfers[k], 1);
    }
  }
  for (int a = 0; a < kActivityKinds; ++a) {
    if (Contains(line, labels.activity_match[a])) {
      run.activity_counts[a] = AddWrapping(run.activity_counts[a], 1);
    }
  }
}

}  // namespace quorix
