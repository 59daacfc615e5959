/*
 * Turns the text of activity log lines into packed call times, run counters and caller entries. A
 * header line goes through ParseLogTime for its date and CallHeaderParser for its baud class, name
 * and location; the call's later lines go through ActivityLineScanner, which needs that baud class
 * to judge speeds. Both classes search a line once with a TextSet built from the labels and get a
 * bit mask, in which a text's bit is its index in the array the set was made from. Counters are
 * added to the caller's run record with wrapping 32-bit sums.
 */
#include "activity/log_parser.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "activity/node_stats_merge.h"
#include "text/fixed_string.h"
#include "text/number_format.h"

namespace quorix {

namespace {

constexpr std::size_t kTimeLength = 5;
constexpr std::string_view kNewUserMarker = "New user added";
constexpr std::string_view kCpsMarker = "(CPS =";

// `count` characters from 1-based position `from`, clipped to the line.
std::string_view Copy(std::string_view line, std::size_t from, std::size_t count) {
  // Position 0 must be turned away here, since from - 1 would wrap to a huge offset; substr itself
  // cuts a count that runs past the end.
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
  // Empty text, blanks alone and a sign with nothing behind it all end here.
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Testing after each digit keeps the 64-bit value from overflowing however long the text is.
    // The limit is one above the largest positive value so that "-2147483648" gets through;
    // without the minus sign the same digits are refused after the loop.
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
  // Reads both characters unchecked, so the field must hold two. The slower way accepts a blank in
  // front, " 7" giving 7, but not one behind, as in "7 ".
  if (IsDigit(field[0]) && IsDigit(field[1])) return (field[0] - '0') * 10 + (field[1] - '0');
  return ParseWholeNumber(field);
}

}  // namespace

PackedDateTime ParseLogTime(std::string_view line) {
  const std::size_t len = line.size();
  if (len < 8) return 0;  // the month would lie before the first character
  const char* end = line.data() + len;
  const auto digits = [](const char* at) { return IsDigit(at[0]) && IsDigit(at[1]); };
  const auto value = [](const char* at) { return (at[0] - '0') * 10 + (at[1] - '0'); };
  int hour = 0;
  int minute = 0;
  int year = 0;
  int day = 0;
  int month = 0;
  // The length test above keeps all these reads inside the line. The time is taken from the front
  // and the date from the back, so the text between may have any length.
  if (digits(line.data()) && digits(line.data() + 3) && digits(end - 2) && digits(end - 5) && digits(end - 8)) {
    // The usual case: every field two digits.
    hour = value(line.data());
    minute = value(line.data() + 3);
    year = value(end - 2);
    day = value(end - 5);
    month = value(end - 8);
  } else {
    const auto h = TwoCharacterNumber(line.substr(0, 2));
    const auto mi = TwoCharacterNumber(line.substr(3, 2));
    const auto y = TwoCharacterNumber(line.substr(len - 2, 2));
    const auto d = TwoCharacterNumber(line.substr(len - 5, 2));
    const auto mo = TwoCharacterNumber(line.substr(len - 8, 2));
    if (!h || !mi || !y || !d || !mo) return 0;
    hour = *h;
    minute = *mi;
    year = *y;
    day = *d;
    month = *mo;
  }
  // Two-digit years up to 80 fall in the 2000s: 80 gives 2080, 81 gives 1981.
  const int full_year = year <= 80 ? 2000 + year : 1900 + year;
  return PackDateTime(full_year, month, day, hour, minute, 0);
}

namespace {

// Bit numbers in the scanner's mask: the activity kinds start at 0, so these constants must keep
// the order in which ActivityTexts fills its array.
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
  // A label reading "2400" gives the limit 7200. A label that is not a whole number gives 0, which
  // no speed of zero or more stays under.
  for (int b = 0; b < kBaudClasses; ++b) {
    // Three times the baud figure or more is not a plausible speed (the
    // product formed in 32 bits, as the stored counters are).
    cps_limits_[b] = WrapToInt32(3 * static_cast<std::int64_t>(NumberOrZero(labels.baud_labels[b])));
  }
}

void ActivityLineScanner::Scan(std::string_view line, NodeStats& run, int baud_class, char& new_user_mark,
                               bool padded) const {
  std::array<std::size_t, TextSet::kMaxTexts> first;  // NOLINT(cppcoreguidelines-pro-type-member-init): set where found
  const std::uint32_t found = texts_.Occurring(line, first, padded);
  if (found == 0) return;
  // Only ever set, never cleared, so one matching line marks the whole call.
  if (Has(found, kNewUserText)) new_user_mark = '*';

  bool cps_taken = false;
  std::int32_t cps = 0;
  // A local call has class -1: its speeds are ignored, while its protocols and activities are
  // still counted below.
  if (Has(found, kCpsText) && baud_class >= 0 && baud_class < kBaudClasses) {
    // The value stands between the marker (and its blank) and the line's last
    // character, normally ")".
    const std::size_t from = first[kCpsText] + 1 + 7;
    // In "(CPS = 1650)" the marker is at offset 0, so from is 8, last is 11 and the four
    // characters "1650" are read. The test on the next line keeps the unsigned length from
    // wrapping when the line stops right after the marker.
    const std::size_t last = line.size() - 1;
    cps = NumberOrZero(last >= from ? Copy(line, from, last - from + 1) : std::string_view());
    if (cps < cps_limits_[baud_class]) {
      cps_taken = true;
      run.baud_cps[baud_class] = AddWrapping(run.baud_cps[baud_class], cps);
      run.baud_transfers[baud_class] = AddWrapping(run.baud_transfers[baud_class], 1);
    }
  }

  // Shifts the protocol bits down to 0 and visits the set ones, clearing the lowest each time: 101
  // in binary gives k = 0, then 2. A protocol counts once per line however often it occurs, and an
  // accepted speed is credited to each protocol found.
  for (std::uint32_t protocols = found >> kFirstProtocolText & ((1u << kProtocolClasses) - 1); protocols != 0;
       protocols &= protocols - 1) {
    const int k = std::countr_zero(protocols);
    run.protocol_uses[k] = AddWrapping(run.protocol_uses[k], 1);
    if (cps_taken) {
      run.protocol_cps[k] = AddWrapping(run.protocol_cps[k], cps);
      run.protocol_transfers[k] = AddWrapping(run.protocol_transfers[k], 1);
    }
  }
  for (std::uint32_t kinds = found & ((1u << kActivityKinds) - 1); kinds != 0; kinds &= kinds - 1) {
    const int a = std::countr_zero(kinds);
    run.activity_counts[a] = AddWrapping(run.activity_counts[a], 1);
  }
}

namespace {

constexpr std::size_t kOpenText = kBaudClasses;
constexpr std::size_t kCloseText = kOpenText + 1;
constexpr std::size_t kAtText = kCloseText + 1;
constexpr std::size_t kOnText = kAtText + 1;

TextSet HeaderTexts(const ActivityLabels& labels) {
  std::array<std::string_view, kOnText + 1> texts;
  for (int b = 0; b < kBaudClasses; ++b) texts[static_cast<std::size_t>(b)] = labels.baud_labels[b];
  texts[kOpenText] = "[";
  texts[kCloseText] = "]";
  texts[kAtText] = " at";
  texts[kOnText] = " on ";
  return TextSet(texts);
}

}  // namespace

CallHeaderParser::CallHeaderParser(const ActivityLabels& labels, int node)
    : texts_(HeaderTexts(labels)), baud_labels_(labels.baud_labels),
      node_(FormatInt(node, 3)) {}  // nodes run from 1 to 255

CallHeader CallHeaderParser::Parse(std::string_view line, NodeStats& run, bool padded) const {
  CallHeader header;
  std::array<std::size_t, TextSet::kMaxTexts> first;  // NOLINT(cppcoreguidelines-pro-type-member-init): set where found
  const std::uint32_t found = texts_.Occurring(line, first, padded);
  // 1-based position of a marker, 0 when it does not occur.
  const auto position = [&](std::size_t text) { return Has(found, text) ? first[text] + 1 : 0; };

  // Runs on after a match, so each label found is counted and the highest index, not the rightmost
  // place in the line, decides the class.
  for (int b = 0; b < kBaudClasses; ++b) {
    if (!Has(found, static_cast<std::size_t>(b))) continue;
    header.baud_class = b;
    run.baud_calls[b] = AddWrapping(run.baud_calls[b], 1);
  }
  if (header.baud_class >= 0) header.entry.baud.Assign(baud_labels_[header.baud_class]);
  header.entry.time.Assign(line.substr(0, kTimeLength));

  // The name runs from character 7 to two characters before the "[".
  const std::size_t open = position(kOpenText);
  // With "12:34 John Doe [" the bracket is at 16 and eight characters are taken from 7. At 8 or
  // less, or with no bracket, the name stays empty and the subtraction cannot wrap.
  if (open > 8) header.entry.name.Assign(Copy(line, 7, open - 8));

  // The location starts three characters after the "]" and ends before " at"
  // (when it lies behind the "]") or else before " on ".
  const std::size_t close = position(kCloseText);
  const std::size_t start = close + 4;
  const std::size_t at = position(kAtText);
  // With "]" at 20 and " at" at 30, the location is characters 24 to 29. Just the first " at" of
  // the line is known, so one inside the name fails this test and " on " decides instead.
  const std::size_t stop = at > close + 2 ? at : position(kOnText);  // first character after it
  // Also covers a line with neither end marker, where stop is 0 and the location stays empty.
  if (stop > start) header.entry.location.Assign(Copy(line, start, stop - start));

  header.entry.node = node_;
  return header;
}

// Prepares the texts anew on each call; a pass over many headers should keep one CallHeaderParser
// instead.
CallHeader ParseCallHeader(std::string_view line, const ActivityLabels& labels, NodeStats& run, int node) {
  return CallHeaderParser(labels, node).Parse(line, run);
}

// Builds a scanner for this single line. Pass the same new_user_mark for all lines of a call,
// since a line without the marker leaves it as it was.
void ScanActivityLine(std::string_view line, NodeStats& run, const ActivityLabels& labels, int baud_class,
                      char& new_user_mark) {
  ActivityLineScanner(labels).Scan(line, run, baud_class, new_user_mark);
}

}  // namespace quorix
