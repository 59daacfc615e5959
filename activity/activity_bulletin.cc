/*
 * Lays out the fixed-width activity bulletin and writes it to a file line by line.
 * WriteActivityBulletin turns the time since the history's first call into a divisor for the
 * per-day averages, then builds the table rows in one reused string. A table row joins two halves:
 * the left one changes from baud classes to protocols to titles, while the right one runs through
 * the activity counters without a break. BulletinLayout holds what the rows share and hands out
 * the since text and the margin label one character per row, so both read downwards only while the
 * row order is kept.
 */
#include "activity/activity_bulletin.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "activity/node_stats_merge.h"
#include "files/bulletin_writer.h"
#include "text/number_format.h"
#include "text/text.h"

namespace quorix {

namespace {

constexpr std::size_t kSinceLength = 17;
// Two heading rows and seventeen activity rows carry one character each: 2 + 17 = 19. The since
// text starts at the first activity row, so it has 17.
constexpr std::size_t kMarginLength = 19;

// The margin label, each character stored with its code raised by its
// position (from 1), so the text does not stand in the program as it reads.
constexpr std::array<unsigned char, kMarginLength> kScrambledMarginLabel = [] {
  constexpr char kPlain[] = "Quorix Activity Log";
  std::array<unsigned char, kMarginLength> scrambled{};
  for (std::size_t i = 0; i < kMarginLength; ++i) {
    // 'Q' is stored as 'R' and 'u' as 'w'. A sum can pass 127, as 'y' (121) + 15 = 136 does, so
    // the bytes are unsigned. MarginLabel subtracts the same amounts; change both together.
    scrambled[i] = static_cast<unsigned char>(kPlain[i] + static_cast<int>(i) + 1);
  }
  return scrambled;
}();

// Indexed by the month number itself; slot 0 serves any month outside 1 to 12.
constexpr std::array<std::string_view, 13> kMonthNames = {"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Frame pieces.
const std::string kRowEnd = "@1F@\xBA";
// A \x escape takes in every hex digit that follows it, so the next character must be something
// else, such as @ or a blank.
const std::string kBar = "@1F@\xB3@1E@";
const std::string kMiddle = "@1F@\xBA@1E@";
const std::string kNameBar = "@1F@\xB3 @1A@";
const std::string kBaudStart = "@1F@\xBA @1A@";
const std::string kAfterBaud = "@1F@ \xB3@1E@";
const std::string kProtocolStart = "@1F@\xBA@1A@";
const std::string kTitleStart = "@1F@\xBA @1E@";
const std::string kTitleBar = " @1F@\xB3@1A@";

std::string TopBorder() {
  // Without the @ codes this is 1 + 30 + 1 + 43 + 3 = 78 columns. Table rows must match it: 32 for
  // the left half with its closing bar, 46 for the right.
  return "@1F@\xC9" + Repeated(0xCD, 30) + "\xCB" + Repeated(0xCD, 43) + "\xD1\xCD\xBB";
}

std::string BaudHeading() {
  return "@1F@\xBA@1D@  Baud  24Hr  CPS History  Avg@1F@\xBA@1D@ 24Hr History  Avg   Activity" +
         std::string(14, ' ') + "@1F@\xB3@1E@";
}

// Table rules: a leading corner, segments of `fill` joined by `join`, a closing piece.
std::string LeftRule(unsigned char corner, unsigned char fill, unsigned char join, unsigned char close) {
  // The segments 7, 4, 4, 7, 4 repeat the column widths of AppendBaudRow and AppendProtocolRow, so
  // a width changed there must change here too.
  return "@1F@" + Repeated(corner, 1) + Repeated(fill, 7) + Repeated(join, 1) + Repeated(fill, 4) +
         Repeated(join, 1) + Repeated(fill, 4) + Repeated(join, 1) + Repeated(fill, 7) + Repeated(join, 1) +
         Repeated(fill, 4) + Repeated(close, 1);
}

std::string HeadingRule() {
  // Ends at column 76; the caller adds the margin character and kRowEnd.
  return LeftRule(0xC7, 0xC4, 0xC2, 0xD7) + Repeated(0xC4, 4) + "\xC2" + Repeated(0xC4, 7) + "\xC2" +
         Repeated(0xC4, 4) + "\xC2" + Repeated(0xC4, 23) + "\xC2\xC4\xB4@1E@";
}

std::string BaudRule() { return LeftRule(0xCC, 0xCD, 0xCF, 0xB9) + "@1E@"; }

std::string ProtocolHeading() { return "@1F@\xBA@1D@Protocl 24Hr  CPS History  Avg@1F@\xBA@1E@"; }

std::string ProtocolHeadingRule() { return LeftRule(0xC7, 0xC4, 0xC2, 0xB6) + "@1E@"; }

std::string ProtocolRule() {
  // The 7-wide history segment is 6 fills and a joint here, because the title rows below have
  // their bar in that column.
  return "@1F@\xCC" + Repeated(0xCD, 7) + "\xCF" + Repeated(0xCD, 4) + "\xCF" + Repeated(0xCD, 4) + "\xCF" +
         Repeated(0xCD, 6) + "\xD1\xCF" + Repeated(0xCD, 4) + "\xB9@1E@";
}

std::string BottomBorder() {
  return "@1F@\xC8" + Repeated(0xCD, 24) + "\xCF" + Repeated(0xCD, 5) + "\xCA" + Repeated(0xCD, 4) + "\xCF" +
         Repeated(0xCD, 7) + "\xCF" + Repeated(0xCD, 4) + "\xCF" + Repeated(0xCD, 23) + "\xCF\xCD\xCF\xCD\xBC@07@";
}

// Character `position` (from 1) of text; a blank beyond its end.
char CharacterAt(std::string_view text, std::size_t position) {
  return position >= 1 && position <= text.size() ? text[position - 1] : ' ';
}

// "7  ", "12 ", "123 ": the number and a blank, and a second blank below three characters.
std::string BoxNumber(int number) {
  std::string text = std::to_string(number) + " ";
  if (text.size() < 3) text += " ";
  return text;
}

// Appends as PadLeft, PadRight and FormatInt give, into a line kept for the
// whole bulletin: one buffer instead of a string per piece.
void AppendPadLeft(std::string& out, std::string_view text, int width) {
  // Longer text is not cut: 12345 in a 4-wide column pushes the rest of the row right by one. The
  // check also keeps the unsigned subtraction from wrapping.
  if (width > static_cast<int>(text.size())) out.append(width - text.size(), ' ');
  out.append(text);
}

void AppendPadRight(std::string& out, std::string_view text, int width) {
  out.append(text);
  if (width > static_cast<int>(text.size())) out.append(width - text.size(), ' ');
}

void AppendInt(std::string& out, std::int64_t value, int width) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room. It writes no terminator, hence the view bounded by end.
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  AppendPadLeft(out, std::string_view(buffer, end - buffer), width);
}

class BulletinLayout {
 public:
  // The records and labels are held by reference and must outlive the layout. days is a divisor
  // and must not be 0.
  BulletinLayout(const NodeStats& run, const NodeStats& history, const ActivityLabels& labels, std::int32_t days)
      : run_(run), history_(history), labels_(labels), days_(days), since_(SinceText(history.first_call)),
        margin_(MarginLabel()) {}

  char Margin(std::size_t position) const { return CharacterAt(margin_, position); }

  // The activity counters of kind a, with character a + 1 of the since text
  // and character a + 3 of the margin label.
  void AppendActivityPart(std::string& out, int a) const {
    // Counter 0 takes since character 1 and margin character 3, the heading rows having used 1 and
    // 2; counter 16 takes 17 and 19.
    const auto s = static_cast<std::size_t>(a) + 1;
    const auto m = static_cast<std::size_t>(a) + 3;
    AppendInt(out, run_.activity_counts[a], 4);
    out += kBar;
    AppendInt(out, history_.activity_counts[a], 7);
    out += kBar;
    // The average drops its fraction: 10 over 4 days shows as 2.
    AppendInt(out, history_.activity_counts[a] / days_, 4);
    out += kNameBar;
    AppendPadRight(out, labels_.activity_names[a], 22);
    out += kBar;
    out += CharacterAt(since_, s);
    out += kBar;
    out += Margin(m);
    out += kRowEnd;
  }

  void AppendBaudRow(std::string& out, int b) const {
    out += kBaudStart;
    AppendPadLeft(out, labels_.baud_labels[b], 5);
    out += kAfterBaud;
    AppendInt(out, run_.baud_calls[b], 4);
    out += kBar;
    // The speed comes from the history, though the count before it is the run's.
    AppendInt(out, history_.baud_cps[b], 4);
    out += kBar;
    AppendInt(out, history_.baud_calls[b], 7);
    out += kBar;
    AppendInt(out, history_.baud_calls[b] / days_, 4);
    out += kMiddle;
  }

  void AppendProtocolRow(std::string& out, int k) const {
    out += kProtocolStart;
    AppendPadRight(out, labels_.protocol_names[k], 7);
    out += kBar;
    AppendInt(out, run_.protocol_uses[k], 4);
    out += kBar;
    AppendInt(out, history_.protocol_cps[k], 4);
    out += kBar;
    AppendInt(out, history_.protocol_uses[k], 7);
    out += kBar;
    AppendInt(out, history_.protocol_uses[k] / days_, 4);
    out += kMiddle;
  }

 private:
  const NodeStats& run_;
  const NodeStats& history_;
  const ActivityLabels& labels_;
  std::int32_t days_;
  std::string since_;
  std::string margin_;
};

}  // namespace

std::int32_t DayCount(PackedDateTime now, std::int32_t first_call) {
  // Wrapping 32-bit difference, as the signed arithmetic of the stored stamps gives it.
  const std::int32_t span = WrapToInt32(static_cast<std::int64_t>(now) - static_cast<std::uint32_t>(first_call) + 10000);
  // Three units apart at the same time of day gives (196608 + 10000) / 65536 = 3. The added 10000
  // lets a span of 55536 already count as 1.
  const std::int32_t days = span / 65536;
  // Covers a span under one unit and a negative one, and keeps the averages from dividing by 0.
  return days < 1 ? 1 : days;
}

std::string SinceText(std::int32_t first_call) {
  if (first_call == 0) return std::string(kSinceLength, ' ');
  const DateTimeParts parts = UnpackDateTime(static_cast<PackedDateTime>(first_call));
  const std::string_view month =
      parts.month >= 1 && parts.month <= 12 ? kMonthNames[parts.month] : kMonthNames[0];
  // A four-digit year makes this exactly kSinceLength characters.
  return "Since " + std::string(month) + " " + ZeroPadded(parts.day, 2) + " " +
         ZeroPadded(parts.year, 2);
}

std::string MarginLabel() {
  std::string label(kMarginLength, ' ');
  for (std::size_t i = 0; i < kMarginLength; ++i) {
    label[i] = static_cast<char>(kScrambledMarginLabel[i] - static_cast<int>(i) - 1);
  }
  return label;
}

Result<std::uint64_t> WriteActivityBulletin(FileSystem& files, Clock& clock, std::string_view path,
                                            const NodeStats& run, const NodeStats& history,
                                            const ActivityLabels& labels, int number, BulletinScope scope) {
  // Read before the file is created, so a failing clock ends the call without touching the
  // bulletin.
  QX_ASSIGN_OR_RETURN(const PackedDateTime now, clock.CurrentDateTime());
  const BulletinLayout layout(run, history, labels, DayCount(now, history.first_call));
  const bool system = scope == BulletinScope::kSystem;
  // The system box reads "12 " above "Nodes", a node's box "Node#" above "12 ".
  const std::string box_label1 = system ? BoxNumber(number) : "Node#";
  const std::string box_label2 = system ? "Nodes" : BoxNumber(number);

  // The frame's fixed rows, made once.
  static const std::string top_border = TopBorder();
  static const std::string baud_heading = BaudHeading();
  static const std::string heading_rule = HeadingRule();
  static const std::string baud_rule = BaudRule();
  static const std::string protocol_heading = ProtocolHeading();
  static const std::string protocol_heading_rule = ProtocolHeadingRule();
  static const std::string protocol_rule = ProtocolRule();
  static const std::string bottom_border = BottomBorder();

  QX_ASSIGN_OR_RETURN(BulletinWriter out, BulletinWriter::Create(files, path));
  std::string line;
  line.reserve(256);
  QX_TRY(out.Line("@CLS@"));
  QX_TRY(out.Line(top_border));
  line.assign(baud_heading).append(1, layout.Margin(1)).append(kRowEnd);
  QX_TRY(out.Line(line));
  line.assign(heading_rule).append(1, layout.Margin(2)).append(kRowEnd);
  QX_TRY(out.Line(line));
  // Baud class 4 is counted but has no row.
  for (int b = 0; b < 4; ++b) {
    line.clear();
    layout.AppendBaudRow(line, b);
    layout.AppendActivityPart(line, b);
    QX_TRY(out.Line(line));
  }
  // The left table's rules and headings carry counters too, so the right table goes on beside
  // them.
  line.assign(baud_rule);
  layout.AppendActivityPart(line, 4);
  QX_TRY(out.Line(line));
  line.assign(protocol_heading);
  layout.AppendActivityPart(line, 5);
  QX_TRY(out.Line(line));
  line.assign(protocol_heading_rule);
  layout.AppendActivityPart(line, 6);
  QX_TRY(out.Line(line));
  for (int k = 0; k < kProtocolClasses; ++k) {
    line.clear();
    layout.AppendProtocolRow(line, k);
    // Counters 7 to 13 belong here, since the next row takes 14; this fits only seven protocol
    // classes.
    layout.AppendActivityPart(line, k + 7);
    QX_TRY(out.Line(line));
  }
  line.assign(protocol_rule);
  layout.AppendActivityPart(line, 14);
  QX_TRY(out.Line(line));
  const std::string_view titles[2] = {labels.title_line1, labels.title_line2};
  // These views point into the two strings above, which live until the function returns.
  const std::string_view box_labels[2] = {box_label1, box_label2};
  for (int t = 0; t < 2; ++t) {
    line.assign(kTitleStart);
    AppendPadLeft(line, titles[t], 22);
    line += kTitleBar;
    AppendPadLeft(line, box_labels[t], 5);
    line += kMiddle;
    layout.AppendActivityPart(line, 15 + t);
    QX_TRY(out.Line(line));
  }
  QX_TRY(out.Line(bottom_border));
  line.assign(40, ' ').append(kCreditLine);
  QX_TRY(out.Line(line));
  QX_TRY(out.Line("@PAUSE@"));
  // A failure to close is returned in place of the size.
  QX_TRY(out.Close());
  return out.size();
}

}  // namespace quorix
