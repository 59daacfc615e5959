#include "activity/log_parser.h"

#include <bit>
#include <cstddef>

#include "activity/node_stats_merge.h"
#include "common/fixed_string.h"
#include "common/number_format.h"

namespace quorix {

namespace {

constexpr std::size_t kTimeLength = 5;
constexpr std::string_view kNewUserMarker = "New user added";
constexpr std::string_view kCpsMarker = "(CPS =";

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

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A two-character field as a whole number; two digits, the usual case, are
// read directly.
std::optional<std::int32_t> TwoCharacterNumber(std::string_view field) {
  if (IsDigit(field[0]) && IsDigit(field[1])) return (field[0] - '0') * 10 + (field[1] - '0');
  return ParseWholeNumber(field);
}

}  // namespace

PackedDateTime ParseLogTime(std::string_view line) {
  const std::size_t len = line.size();
  if (len < 8) return 0;  // the month would lie before the first character
  const auto hour = TwoCharacterNumber(line.substr(0, 2));
  const auto minute = TwoCharacterNumber(line.substr(3, 2));
  const auto year = TwoCharacterNumber(line.substr(len - 2, 2));
  const auto day = TwoCharacterNumber(line.substr(len - 5, 2));
  const auto month = TwoCharacterNumber(line.substr(len - 8, 2));
  if (!hour || !minute || !year || !day || !month) return 0;
  const int full_year = *year <= 80 ? 2000 + *year : 1900 + *year;
  return PackDateTime(full_year, *month, *day, *hour, *minute, 0);
}


TextSet::TextSet(std::span<const std::string_view> texts) {
  for (std::size_t i = 0; i < texts.size() && i < kMaxTexts; ++i) {
    const std::string_view text = texts[i];
    if (text.empty()) continue;
    const std::uint32_t bit = std::uint32_t{1} << i;
    texts_[i] = std::string(text);
    all_ |= bit;
    first_[static_cast<unsigned char>(text[0])] |= bit;
    if (text.size() == 1) {
      single_ |= bit;
      for (std::uint32_t& second : second_) second |= bit;
    } else {
      second_[static_cast<unsigned char>(text[1])] |= bit;
    }
  }
}

std::uint32_t TextSet::Occurring(std::string_view line) const {
  const auto* chars = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t size = line.size();
  std::uint32_t found = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // Most characters start no text: one look-up passes them over.
    std::uint32_t candidates = first_[chars[i]];
    if (candidates == 0) continue;
    candidates &= (i + 1 < size ? second_[chars[i + 1]] : single_) & ~found;
    while (candidates != 0) {
      const int k = std::countr_zero(candidates);
      candidates &= candidates - 1;
      // The first two characters are known to agree; texts are short, so
      // the rest is compared in place.
      const std::string& text = texts_[static_cast<std::size_t>(k)];
      const std::size_t length = text.size();
      if (length > size - i) continue;
      std::size_t j = 2;
      while (j < length && chars[i + j] == static_cast<unsigned char>(text[j])) ++j;
      if (j < length) continue;
      found |= std::uint32_t{1} << k;
      if (found == all_) return found;
    }
  }
  return found;
}

namespace {

constexpr std::size_t kFirstProtocolText = kActivityKinds;
constexpr std::size_t kNewUserText = kFirstProtocolText + kProtocolClasses;
constexpr std::size_t kCpsText = kNewUserText + 1;
static_assert(kCpsText < TextSet::kMaxTexts);

TextSet ActivityTexts(const ActivityLabels& labels) {
  std::array<std::string_view, kCpsText + 1> texts;
  for (int a = 0; a < kActivityKinds; ++a) texts[static_cast<std::size_t>(a)] = labels.activity_match[a];
  for (int k = 0; k < kProtocolClasses; ++k) texts[kFirstProtocolText + k] = labels.protocol_match[k];
  texts[kNewUserText] = kNewUserMarker;
  texts[kCpsText] = kCpsMarker;
  return TextSet(texts);
}

constexpr bool Has(std::uint32_t found, std::size_t text) { return (found >> text & 1) != 0; }

}  // namespace

ActivityLineScanner::ActivityLineScanner(const ActivityLabels& labels) : texts_(ActivityTexts(labels)) {
  for (int b = 0; b < kBaudClasses; ++b) {
    // Three times the baud figure or more is not a plausible speed (the
    // product formed in 32 bits, as the stored counters are).
    cps_limits_[b] = WrapToInt32(3 * static_cast<std::int64_t>(NumberOrZero(labels.baud_labels[b])));
  }
}

void ActivityLineScanner::Scan(std::string_view line, NodeStats& run, int baud_class, char& new_user_mark) const {
  const std::uint32_t found = texts_.Occurring(line);
  if (found == 0) return;
  if (Has(found, kNewUserText)) new_user_mark = '*';

  bool cps_taken = false;
  std::int32_t cps = 0;
  if (Has(found, kCpsText) && baud_class >= 0 && baud_class < kBaudClasses) {
    // The value stands between the marker (and its blank) and the line's last
    // character, normally ")".
    const std::size_t from = PositionOf(line, kCpsMarker) + 7;
    const std::size_t last = line.size() - 1;
    cps = NumberOrZero(last >= from ? Copy(line, from, last - from + 1) : std::string_view());
    if (cps < cps_limits_[baud_class]) {
      cps_taken = true;
      run.baud_cps[baud_class] = AddWrapping(run.baud_cps[baud_class], cps);
      run.baud_transfers[baud_class] = AddWrapping(run.baud_transfers[baud_class], 1);
    }
  }

  for (int k = 0; k < kProtocolClasses; ++k) {
    if (!Has(found, kFirstProtocolText + k)) continue;
    run.protocol_uses[k] = AddWrapping(run.protocol_uses[k], 1);
    if (cps_taken) {
      run.protocol_cps[k] = AddWrapping(run.protocol_cps[k], cps);
      run.protocol_transfers[k] = AddWrapping(run.protocol_transfers[k], 1);
    }
  }
  for (int a = 0; a < kActivityKinds; ++a) {
    if (Has(found, static_cast<std::size_t>(a))) run.activity_counts[a] = AddWrapping(run.activity_counts[a], 1);
  }
}

CallHeaderParser::CallHeaderParser(const ActivityLabels& labels, int node)
    : baud_labels_(labels.baud_labels), node_(FormatInt(node, 3)) {}  // nodes run from 1 to 255

CallHeader CallHeaderParser::Parse(std::string_view line, NodeStats& run) const {
  CallHeader header;
  // Five texts in a long line: a vectorised search per label beats one pass.
  for (int b = 0; b < kBaudClasses; ++b) {
    const std::string& label = baud_labels_[b];
    if (label.empty() || line.find(label) == std::string_view::npos) continue;
    header.baud_class = b;
    run.baud_calls[b] = AddWrapping(run.baud_calls[b], 1);
  }
  if (header.baud_class >= 0) header.entry.baud = baud_labels_[header.baud_class];
  header.entry.time = line.substr(0, kTimeLength);

  // The name runs from character 7 to two characters before the "[".
  const std::size_t open = PositionOf(line, "[");
  if (open > 8) header.entry.name = Copy(line, 7, open - 8);

  // The location starts three characters after the "]" and ends before " at"
  // (when it lies behind the "]") or else before " on ".
  const std::size_t close = PositionOf(line, "]");
  const std::size_t start = close + 4;
  const std::size_t at = PositionOf(line, " at");
  const std::size_t stop = at > close + 2 ? at : PositionOf(line, " on ");  // first character after it
  if (stop > start) header.entry.location = Copy(line, start, stop - start);

  header.entry.node = node_;
  return header;
}

CallHeader ParseCallHeader(std::string_view line, const ActivityLabels& labels, NodeStats& run, int node) {
  return CallHeaderParser(labels, node).Parse(line, run);
}

void ScanActivityLine(std::string_view line, NodeStats& run, const ActivityLabels& labels, int baud_class,
                      char& new_user_mark) {
  ActivityLineScanner(labels).Scan(line, run, baud_class, new_user_mark);
}

}  // namespace quorix
