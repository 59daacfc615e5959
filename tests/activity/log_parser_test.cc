#include "activity/log_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/activity/activity_fixtures.h"

namespace quorix {
namespace {

using testing::TestLabels;

TEST(ParseWholeNumber, FollowsTheNumberRule) {
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> want;
  };
  const Case cases[] = {
      {"230", 230},        {"  230", 230},  {"-5", -5},       {"+7", 7},         {"007", 7},
      {"230 ", {}},        {"23a", {}},     {"", {}},         {"  ", {}},        {"-", {}},
      {"2147483647", 2147483647},           {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", {}},  {"99999999999999999999", {}},      {"1 2", {}},       {"\t5", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.want) << "'" << c.text << "'";
  EXPECT_EQ(NumberOrZero("230) bytes"), 0);
}

TEST(ParseLogTime, ReadsFixedPositions) {
  struct Case {
    std::string_view line;
    PackedDateTime want;
  };
  const Case cases[] = {
      {"14:05 John Smith [1] - Here at 2400 03-15-91", PackDateTime(1991, 3, 15, 14, 5, 0)},
      {"09:30 x [ 01-02-05", PackDateTime(2005, 1, 2, 9, 30, 0)},
      {"00:00 x [ 12-31-00", PackDateTime(2000, 12, 31, 0, 0, 0)},
      {"23:59 x [ 06-01-80", PackDateTime(2080, 6, 1, 23, 59, 0)},
      {"23:59 x [ 06-01-81", PackDateTime(1981, 6, 1, 23, 59, 0)},
      // Characters 3, len-5 and len-2 are not looked at.
      {"07x45 x [ 02/28z99", PackDateTime(1999, 2, 28, 7, 45, 0)},
      // Out-of-range parts are packed as they come; " 5" and "-1" are numbers.
      {" 5: 5 x [ 13-32-91", PackDateTime(1991, 13, 32, 5, 5, 0)},
      {"-1:00 x [ 01-01-91", PackDateTime(1991, 1, 1, -1, 0, 0)},
      // A blank after the date, or any non-number, gives no time stamp.
      {"14:05 x [ 03-15-91 ", 0},
      {"ab:05 x [ 03-15-91", 0},
      {"14:0x x [ 03-15-91", 0},
      {"14:05 x [ 0x-15-91", 0},
      // Too short to hold a date.
      {"14:05 [", 0},
      {"", 0},
      // Exactly eight characters: the date and the time overlap.
      {"12-10-91", PackDateTime(1991, 12, 10, 12, 10, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLogTime(c.line), c.want) << "'" << c.line << "'";
}

TEST(ParseCallHeader, TakesNameLocationAndBaud) {
  const ActivityLabels labels = TestLabels();
  struct Case {
    std::string_view line;
    int baud_class;
    std::string_view time, name, location, baud;
  };
  const Case cases[] = {
      {"14:05 John Smith [1] - Springfield, IL at 2400 03-15-91", 1, "14:05", "John Smith", "Springfield, IL",
       "2400"},
      // No " at" behind the "]": the location ends before " on ".
      {"14:05 Ann Lee [2] - Reno, NV on 9600 03-15-91", 2, "14:05", "Ann Lee", "Reno, NV", "9600"},
      // " at" inside the name does not count; nor one of neither kind.
      {"14:05 Pat at Home [2] - Reno on 1200 03-15-91", 0, "14:05", "Pat at Home", "Reno", "1200"},
      {"14:05 Pat [2] - Reno, NV 03-15-91", -1, "14:05", "Pat", "", ""},
      // The "[" before position 9 leaves the name empty.
      {"14:05 [1] - Reno at 2400 03-15-91", 1, "14:05", "", "Reno", "2400"},
      // Name and location keep 24 characters.
      {"14:05 Abcdefghijklmnopqrstuvwxyz [1] - 123456789012345678901234567 at 1200 03-15-91", 0, "14:05",
       "Abcdefghijklmnopqrstuvwx", "123456789012345678901234", "1200"},
      // Two labels: the last one found, in label order, is the class.
      {"14:05 Bo [1] - Rome at 9600 / 1200 03-15-91", 2, "14:05", "Bo", "Rome", "9600"},
      // No "]": the location starts at character 4.
      {"14:05 Bo [ - Rome at 2400 03-15-91", 1, "14:05", "Bo", "05 Bo [ - Rome", "2400"},
  };
  for (const Case& c : cases) {
    NodeStats run;
    const CallHeader header = ParseCallHeader(c.line, labels, run, 7);
    EXPECT_EQ(header.baud_class, c.baud_class) << c.line;
    EXPECT_EQ(header.entry.time, c.time) << c.line;
    EXPECT_EQ(header.entry.name, c.name) << c.line;
    EXPECT_EQ(header.entry.location, c.location) << c.line;
    EXPECT_EQ(header.entry.node, "  7") << c.line;
    if (c.baud_class >= 0) {
      EXPECT_EQ(header.entry.baud, c.baud) << c.line;
    }
  }
}

TEST(ParseCallHeader, CountsEveryLabelFound) {
  NodeStats run;
  ParseCallHeader("14:05 Bo [1] - Rome at 9600 / 1200 03-15-91", TestLabels(), run, 1);
  EXPECT_EQ(run.baud_calls[0], 1);
  EXPECT_EQ(run.baud_calls[1], 0);
  EXPECT_EQ(run.baud_calls[2], 1);
}

struct ScanResult {
  NodeStats run;
  char mark = ' ';
};

ScanResult Scan(std::string_view line, int baud_class) {
  ScanResult result;
  ScanActivityLine(line, result.run, TestLabels(), baud_class, result.mark);
  return result;
}

TEST(ScanActivityLine, CountsPlausibleCpsOnly) {
  struct Case {
    std::string_view line;
    int baud_class;
    std::int32_t cps_sum, transfers;
  };
  const Case cases[] = {
      {"14:10 Downloaded A.ZIP Zmodem (CPS = 230)", 1, 230, 1},
      {"14:10 Downloaded A.ZIP Zmodem (CPS = 7199)", 1, 7199, 1},
      {"14:10 Downloaded A.ZIP Zmodem (CPS = 7200)", 1, 0, 0},  // 3 x 2400 is implausible
      {"14:10 Downloaded A.ZIP Zmodem (CPS = 230) ok", 1, 0, 1},  // not a number: 0 CPS
      {"14:10 Downloaded A.ZIP Zmodem (CPS =  230)", 1, 230, 1},
      {"(CPS =", 1, 0, 1},                                      // empty value reads as 0
      {"14:10 Downloaded A.ZIP (CPS = 230)", 4, 0, 0},          // "Fax" reads as 0: limit 0
      {"14:10 Downloaded A.ZIP (CPS = -5)", 4, -5, 1},
  };
  for (const Case& c : cases) {
    const ScanResult r = Scan(c.line, c.baud_class);
    EXPECT_EQ(r.run.baud_cps[c.baud_class], c.cps_sum) << c.line;
    EXPECT_EQ(r.run.baud_transfers[c.baud_class], c.transfers) << c.line;
  }
}

TEST(ScanActivityLine, ProtocolsTakeTheCpsOfTheLine) {
  const ScanResult taken = Scan("Downloaded A.ZIP Zmodem (CPS = 230)", 1);
  EXPECT_EQ(taken.run.protocol_uses[0], 1);
  EXPECT_EQ(taken.run.protocol_cps[0], 230);
  EXPECT_EQ(taken.run.protocol_transfers[0], 1);

  const ScanResult implausible = Scan("Downloaded A.ZIP Zmodem (CPS = 9000)", 1);
  EXPECT_EQ(implausible.run.protocol_uses[0], 1);
  EXPECT_EQ(implausible.run.protocol_cps[0], 0);
  EXPECT_EQ(implausible.run.protocol_transfers[0], 0);

  // A call without a baud class counts its CPS nowhere.
  const ScanResult local = Scan("Downloaded A.ZIP Zmodem (CPS = 230)", -1);
  EXPECT_EQ(local.run.protocol_uses[0], 1);
  EXPECT_EQ(local.run.protocol_transfers[0], 0);
  EXPECT_EQ(local.run.protocol_cps[0], 0);
  EXPECT_EQ(local.run.activity_counts[0], 1);
  for (int b = 0; b < kBaudClasses; ++b) EXPECT_EQ(local.run.baud_transfers[b], 0);
}

TEST(ScanActivityLine, CountsEveryMatchAndTheNewUserMark) {
  const ScanResult r = Scan("New user added; Uploaded by Xmodem and Ymodem, Read mail", 1);
  EXPECT_EQ(r.mark, '*');
  EXPECT_EQ(r.run.protocol_uses[1], 1);
  EXPECT_EQ(r.run.protocol_uses[2], 1);
  EXPECT_EQ(r.run.protocol_uses[0], 0);
  EXPECT_EQ(r.run.activity_counts[9], 1);  // "New user added" is an activity too
  EXPECT_EQ(r.run.activity_counts[1], 1);
  EXPECT_EQ(r.run.activity_counts[3], 1);
  EXPECT_EQ(r.run.activity_counts[0], 0);
  // Matching is case-sensitive.
  EXPECT_EQ(Scan("new user added, zmodem", 1).mark, ' ');
  EXPECT_EQ(Scan("new user added, zmodem", 1).run.protocol_uses[0], 0);
}

}  // namespace
}  // namespace quorix
