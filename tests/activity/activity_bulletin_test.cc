/*
 * Checks the activity bulletin byte for byte, along with the day count and since text it is built
 * from. Each bulletin is written through the real file code into a temporary directory under a
 * fixed clock, read back and compared with text joined from the frame helpers. Those helpers
 * mostly build the left half of a row, which has no line end of its own; the activity cells joined
 * to it supply the right half and the line end. Averages are history counts divided by the day
 * count, so the stamps chosen in a test decide them.
 */
#include "activity/activity_bulletin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "files/native_file_system.h"
#include "tests/activity/activity_fixtures.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

using testing::FirstDifference;
using testing::Repeat;
using testing::TempDir;
using testing::TestLabels;

// Seconds are fixed at 0. The date sits in the upper 16 bits as 512 per year since 1980, 32 per
// month and 1 per day, and the result is signed because stored first calls are.
std::int32_t Stamp(int year, int month, int day, int hour, int minute) {
  return static_cast<std::int32_t>(PackDateTime(year, month, day, hour, minute, 0));
}

TEST(DayCount, CountsPackedDateUnits) {
  struct Case {
    std::int32_t now, first;
    std::int32_t want;
  };
  // The expected counts are differences of packed dates, not calendar days: 2 April less 1 March
  // is (4 * 32 + 2) - (3 * 32 + 1) = 33, though 32 days passed. In the second case the time halves
  // are 16384 and 47104, so 30720 is borrowed from the two date units and only one stays whole; at
  // 22:00 just 2048 is missing, and two are still expected.
  const Case cases[] = {
      {Stamp(1991, 3, 15, 10, 0), Stamp(1991, 3, 15, 9, 0), 1},   // today: never 0
      {Stamp(1991, 5, 12, 8, 0), Stamp(1991, 5, 10, 23, 0), 1},   // time half ahead by more than 10000
      {Stamp(1991, 5, 12, 22, 0), Stamp(1991, 5, 10, 23, 0), 2},
      {Stamp(1991, 4, 2, 12, 0), Stamp(1991, 3, 1, 10, 0), 33},   // 32 units per month
      {Stamp(1992, 3, 1, 12, 0), Stamp(1991, 3, 1, 10, 0), 512},  // 512 per year
      {Stamp(1991, 3, 1, 12, 0), Stamp(1991, 3, 2, 10, 0), 1},    // clock behind the first call
      // The difference wraps in signed 32 bits: a first call dated past 2043 is "negative".
      {Stamp(1991, 3, 15, 12, 0), static_cast<std::int32_t>(0x90000000u), 1},
      {static_cast<std::int32_t>(0x90000000u), Stamp(1991, 3, 15, 12, 0), 31120},
  };
  for (const Case& c : cases) {
    // In hex the upper four digits of a stamp are its date half and the lower four its time half,
    // so a failed case can be read directly.
    EXPECT_EQ(DayCount(static_cast<PackedDateTime>(c.now), c.first), c.want) << std::hex << c.now << " " << c.first;
  }
}

// A zero stamp, meaning no first call, gives blanks of the same 17 characters as a real text. The
// bulletin prints this text downwards, one character on each of its 17 activity rows. The margin
// label has 19 because its first two characters stand on the heading lines.
TEST(SinceText, NamesTheFirstCallsDate) {
  EXPECT_EQ(SinceText(Stamp(1991, 3, 5, 14, 0)), "Since Mar 05 1991");
  EXPECT_EQ(SinceText(Stamp(2005, 12, 31, 0, 0)), "Since Dec 31 2005");
  EXPECT_EQ(SinceText(0), std::string(17, ' '));
  EXPECT_EQ(MarginLabel().size(), 19u);
}

// Frame pieces of the bulletin rows.
const std::string kBar = "@1F@\xB3@1E@";
// A hex escape takes in every hex digit that follows it, so in these pieces a space, an @ or
// another escape must come next. A digit or a letter from A to F there would change the byte.
const std::string kMiddle = "@1F@\xBA@1E@";
const std::string kNameBar = "@1F@\xB3 @1A@";
const std::string kEnd = "@1F@\xBA";

// Sets the width for the rows below: 30 columns inside the left box and 45 inside the right, 78
// with the three double borders. Colour codes take no column.
std::string TopBorder() { return "@1F@\xC9" + Repeat(0xCD, 30) + "\xCB" + Repeat(0xCD, 43) + "\xD1\xCD\xBB"; }

// The two arguments are the first two characters of the margin label; the since column has no
// character here, as its text starts on the first activity row.
std::string HeadingLines(char margin1, char margin2) {
  return "@1F@\xBA@1D@  Baud  24Hr  CPS History  Avg@1F@\xBA@1D@ 24Hr History  Avg   Activity              "
         "@1F@\xB3@1E@" +
         std::string(1, margin1) + kEnd + "\r\n" + "@1F@\xC7" + Repeat(0xC4, 7) + "\xC2" + Repeat(0xC4, 4) + "\xC2" +
         Repeat(0xC4, 4) + "\xC2" + Repeat(0xC4, 7) + "\xC2" + Repeat(0xC4, 4) + "\xD7" + Repeat(0xC4, 4) + "\xC2" +
         Repeat(0xC4, 7) + "\xC2" + Repeat(0xC4, 4) + "\xC2" + Repeat(0xC4, 23) + "\xC2\xC4\xB4@1E@" +
         std::string(1, margin2) + kEnd + "\r\n";
}

// Spans the left box only, 7 + 4 + 4 + 7 + 4 columns and four junctions making 30, and ends in the
// colour of the figures because an activity cell follows on the same line.
std::string BaudRule() {
  return "@1F@\xCC" + Repeat(0xCD, 7) + "\xCF" + Repeat(0xCD, 4) + "\xCF" + Repeat(0xCD, 4) + "\xCF" +
         Repeat(0xCD, 7) + "\xCF" + Repeat(0xCD, 4) + "\xB9@1E@";
}

std::string ProtocolHeadingRule() {
  return "@1F@\xC7" + Repeat(0xC4, 7) + "\xC2" + Repeat(0xC4, 4) + "\xC2" + Repeat(0xC4, 4) + "\xC2" +
         Repeat(0xC4, 7) + "\xC2" + Repeat(0xC4, 4) + "\xB6@1E@";
}

// Differs from the rule under the baud rows by a junction at column 25, where the divider between
// the title and the node box begins; the one at column 26 ends the divider before the averages.
std::string ProtocolRule() {
  return "@1F@\xCC" + Repeat(0xCD, 7) + "\xCF" + Repeat(0xCD, 4) + "\xCF" + Repeat(0xCD, 4) + "\xCF" +
         Repeat(0xCD, 6) + "\xD1\xCF" + Repeat(0xCD, 4) + "\xB9@1E@";
}

// Its first upward junction comes after 24 columns, under the divider that the rule above the
// title opened.
std::string Closing() {
  return "@1F@\xC8" + Repeat(0xCD, 24) + "\xCF" + Repeat(0xCD, 5) + "\xCA" + Repeat(0xCD, 4) + "\xCF" +
         Repeat(0xCD, 7) + "\xCF" + Repeat(0xCD, 4) + "\xCF" + Repeat(0xCD, 23) + "\xCF\xCD\xCF\xCD\xBC@07@\r\n" +
         std::string(40, ' ') + "Quorix v4.0 - from the Quorix Team\r\n@PAUSE@\r\n";
}

// The activity columns: counts already right-aligned, the name padded to 22.
std::string Activity(const std::string& run, const std::string& history, const std::string& average,
                     const std::string& name22, char since, char margin) {
  // Callers pad the cells themselves to 4, 7, 4 and 22 columns; nothing is padded here, so a wrong
  // width shows up as a mismatch. The two single characters belong to the texts that run down the
  // right edge.
  return run + kBar + history + kBar + average + kNameBar + name22 + kBar + std::string(1, since) + kBar +
         std::string(1, margin) + kEnd + "\r\n";
}

std::string Zeros(const std::string& name22, char since, char margin) {
  return Activity("   0", "      0", "   0", name22, since, margin);
}

// Only the left half of a row: an activity cell has to be appended to complete the line. The name
// must already be 7 columns wide, blanks included.
std::string ZeroProtocol(const std::string& name7) {
  return "@1F@\xBA@1A@" + name7 + kBar + "   0" + kBar + "   0" + kBar + "      0" + kBar + "   0" + kMiddle;
}

// Writes one bulletin and returns the file's bytes, so that the tests can compare the frame
// characters and line ends exactly.
std::string Write(const NodeStats& run, const NodeStats& history, const ActivityLabels& labels, int number,
                  BulletinScope scope, std::int32_t now) {
  TempDir dir;
  NativeFileSystem files;
  // The calendar date stays at 15 March whatever stamp is passed. The system bulletin runs with a
  // stamp of 2 April and still expects averages over 33 days, so the day count has to come from
  // the stamp.
  FixedClock clock(static_cast<PackedDateTime>(now), CalendarDate{1991, 3, 15});
  const Result<std::uint64_t> written =
      WriteActivityBulletin(files, clock, dir.Host("ACT007.BBS"), run, history, labels, number, scope);
  // A fatal assertion cannot be used in a function that returns a value, so the checks go on after
  // a failure; the error is asked for only when there is one.
  EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error().Describe());
  const std::string bytes = dir.ReadFile("ACT007.BBS");
  if (written.ok()) {
    EXPECT_EQ(written.value(), bytes.size());  // the size the run's log shows
  }
  return bytes;
}

// Over 10 days the averages drop their remainder: 12 uploads give 1, 4 new users give 0, and -17
// gives -1, not -2.
TEST(WriteActivityBulletin, NodeBulletinGolden) {
  NodeStats run;
  run.baud_calls = {0, 3, 1, 0, 0};
  run.baud_cps = {0, 999, 999, 0, 0};  // the run's averages are not shown
  run.protocol_uses[0] = 2;
  run.activity_counts[0] = 2;
  run.activity_counts[1] = 1;
  run.activity_counts[9] = 1;
  NodeStats history;
  history.first_call = Stamp(1991, 3, 5, 14, 0);
  // There are five counters but four baud rows, the first counter belonging to 1200. The 2 in the
  // last one therefore appears nowhere in the expected text.
  history.baud_calls = {0, 40, 10, 0, 2};
  history.baud_cps = {0, 230, 1100, 0, 0};
  history.protocol_uses = {20, 0, 5, 0, 0, 0, 0};
  history.protocol_cps = {235, 0, 900, 0, 0, 0, 0};
  history.activity_counts[0] = 30;
  history.activity_counts[1] = 12;
  history.activity_counts[9] = 4;
  history.activity_counts[15] = -17;
  // Nine digits overfill the history cell of 7, and the average 12345678 its cell of 4. Both are
  // expected in full, pushing the rest of that row to the right instead of being cut.
  history.activity_counts[16] = 123456789;
  // 10 days: 15 March 15:00 against 5 March 14:00.
  const std::string actual = Write(run, history, TestLabels(), 7, BulletinScope::kNode, Stamp(1991, 3, 15, 15, 0));

  // Since text "Since Mar 05 1991", margin label "Quorix Activity Log".
  const std::string expected =
      "@CLS@\r\n" + TopBorder() + "\r\n" + HeadingLines('Q', 'u') +
      "@1F@\xBA @1A@ 1200@1F@ \xB3@1E@   0" + kBar + "   0" + kBar + "      0" + kBar + "   0" + kMiddle +
      Activity("   2", "     30", "   3", "Downloads             ", 'S', 'o') +
      "@1F@\xBA @1A@ 2400@1F@ \xB3@1E@   3" + kBar + " 230" + kBar + "     40" + kBar + "   4" + kMiddle +
      Activity("   1", "     12", "   1", "Uploads               ", 'i', 'r') +
      "@1F@\xBA @1A@ 9600@1F@ \xB3@1E@   1" + kBar + "1100" + kBar + "     10" + kBar + "   1" + kMiddle +
      Zeros("Messages left         ", 'n', 'i') +
      "@1F@\xBA @1A@14400@1F@ \xB3@1E@   0" + kBar + "   0" + kBar + "      0" + kBar + "   0" + kMiddle +
      Zeros("Mail read             ", 'c', 'x') +
      BaudRule() + Zeros("Doors opened          ", 'e', ' ') +
      "@1F@\xBA@1D@Protocl 24Hr  CPS History  Avg@1F@\xBA@1E@" + Zeros("Bulletins read        ", ' ', 'A') +
      ProtocolHeadingRule() + Zeros("File searches         ", 'M', 'c') +
      "@1F@\xBA@1A@Zmodem " + kBar + "   2" + kBar + " 235" + kBar + "     20" + kBar + "   2" + kMiddle +
      Zeros("Chats                 ", 'a', 't') +
      ZeroProtocol("Xmodem ") + Zeros("Sysop pages           ", 'r', 'i') +
      "@1F@\xBA@1A@Ymodem " + kBar + "   0" + kBar + " 900" + kBar + "      5" + kBar + "   0" + kMiddle +
      Activity("   1", "      4", "   0", "New users             ", ' ', 'v') +
      ZeroProtocol("Kermit ") + Zeros("Logoffs               ", '0', 'i') +
      ZeroProtocol("Sealink") + Zeros("Carrier losses        ", '5', 't') +
      ZeroProtocol("HSLink ") + Zeros("Time limits           ", ' ', 'y') +
      ZeroProtocol("Jmodem ") + Zeros("Questionnaires        ", '1', ' ') +
      ProtocolRule() + Zeros("Comments              ", '9', 'L') +
      "@1F@\xBA @1E@       Quorix Test BBS @1F@\xB3@1A@Node#" + kMiddle +
      Activity("   0", "    -17", "  -1", "News read             ", '9', 'o') +
      "@1F@\xBA @1E@         Node Activity @1F@\xB3@1A@  7  " + kMiddle +
      Activity("   0", "123456789", "12345678", "Who is on             ", '1', 'g') + Closing();
  EXPECT_EQ(actual, expected) << FirstDifference(expected, actual);
}

// Here the number stands above the word "Nodes", while a node bulletin puts "Node#" above the
// number. Emptied labels must leave blanks of full cell width, or the frame would shift.
TEST(WriteActivityBulletin, SystemBulletinGolden) {
  ActivityLabels labels = TestLabels();
  labels.title_line2 = "";
  labels.activity_names[0] = "ABCDEFGHIJKLMNOPQRSTUV";  // fills its cell exactly
  labels.activity_names[1] = "";
  labels.baud_labels[3] = "";
  labels.protocol_names[1] = "";
  NodeStats run;
  run.baud_calls[1] = 5;
  NodeStats history;
  history.first_call = Stamp(1991, 3, 1, 10, 0);
  // Divided by 33 days, 66 calls average 2 and the 100 downloads below average 3.
  history.baud_calls[1] = 66;
  history.baud_cps[1] = 228;
  history.activity_counts[0] = 100;
  // 33 days: 2 April 12:00 against 1 March 10:00.
  const std::string actual = Write(run, history, labels, 4, BulletinScope::kSystem, Stamp(1991, 4, 2, 12, 0));

  // Since text "Since Mar 01 1991".
  const std::string zero_baud_cells = "@1F@ \xB3@1E@   0" + kBar + "   0" + kBar + "      0" + kBar + "   0" + kMiddle;
  const std::string expected =
      "@CLS@\r\n" + TopBorder() + "\r\n" + HeadingLines('Q', 'u') +
      "@1F@\xBA @1A@ 1200" + zero_baud_cells + Activity("   0", "    100", "   3", "ABCDEFGHIJKLMNOPQRSTUV", 'S', 'o') +
      "@1F@\xBA @1A@ 2400@1F@ \xB3@1E@   5" + kBar + " 228" + kBar + "     66" + kBar + "   2" + kMiddle +
      Zeros(std::string(22, ' '), 'i', 'r') +
      "@1F@\xBA @1A@ 9600" + zero_baud_cells + Zeros("Messages left         ", 'n', 'i') +
      "@1F@\xBA @1A@     " + zero_baud_cells + Zeros("Mail read             ", 'c', 'x') +
      BaudRule() + Zeros("Doors opened          ", 'e', ' ') +
      "@1F@\xBA@1D@Protocl 24Hr  CPS History  Avg@1F@\xBA@1E@" + Zeros("Bulletins read        ", ' ', 'A') +
      ProtocolHeadingRule() + Zeros("File searches         ", 'M', 'c') +
      ZeroProtocol("Zmodem ") + Zeros("Chats                 ", 'a', 't') +
      ZeroProtocol("       ") + Zeros("Sysop pages           ", 'r', 'i') +
      ZeroProtocol("Ymodem ") + Zeros("New users             ", ' ', 'v') +
      ZeroProtocol("Kermit ") + Zeros("Logoffs               ", '0', 'i') +
      ZeroProtocol("Sealink") + Zeros("Carrier losses        ", '1', 't') +
      ZeroProtocol("HSLink ") + Zeros("Time limits           ", ' ', 'y') +
      ZeroProtocol("Jmodem ") + Zeros("Questionnaires        ", '1', ' ') +
      ProtocolRule() + Zeros("Comments              ", '9', 'L') +
      "@1F@\xBA @1E@       Quorix Test BBS @1F@\xB3@1A@  4  " + kMiddle + Zeros("News read             ", '9', 'o') +
      "@1F@\xBA @1E@" + std::string(22, ' ') + " @1F@\xB3@1A@Nodes" + kMiddle + Zeros("Who is on             ", '1', 'g') +
      Closing();
  EXPECT_EQ(actual, expected) << FirstDifference(expected, actual);
  EXPECT_EQ(std::count(actual.begin(), actual.end(), '\n'), 24);
}

// The node box is 5 columns wide and the number is centred in it, with an odd spare column going
// to the left: 12 leaves three, two before it and one after. The searched text includes the frame
// on both sides, so a shifted number is not found.
TEST(WriteActivityBulletin, BoxLabelsOfWideNumbers) {
  const NodeStats zero;
  const std::string node123 = Write(zero, zero, TestLabels(), 123, BulletinScope::kNode, Stamp(1991, 3, 15, 0, 0));
  EXPECT_NE(node123.find("@1F@\xB3@1A@ 123 @1F@\xBA"), std::string::npos);
  const std::string node12 = Write(zero, zero, TestLabels(), 12, BulletinScope::kNode, Stamp(1991, 3, 15, 0, 0));
  EXPECT_NE(node12.find("@1F@\xB3@1A@  12 @1F@\xBA"), std::string::npos);
}

}  // namespace
}  // namespace quorix
