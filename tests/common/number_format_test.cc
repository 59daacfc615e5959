/*
 * Pins down how numbers become text, with rounding to some decimals or to a whole number and
 * padding with spaces to a minimum width, each result compared as a whole.
 */
#include "common/number_format.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

struct FixedCase {
  double value;
  int width;
  int decimals;
  const char* expected;
};

// The value is first taken to 12 significant digits, which lifts 1.00499999999999989 to
// 1.00500000000, a true half that then rounds up to 1.01. By contrast 51/1024 is about 0.0498 and
// stays 0.0, while 52/1024 is about 0.0508 and gives 0.1.
TEST(FormatFixed, RoundsHalvesAwayFromZeroOnTwelveDigits) {
  const FixedCase cases[] = {
      {1.005, 0, 2, "1.01"},      // 1.00499999999999989... as a double
      {0.125, 0, 2, "0.13"},
      {9.96, 0, 1, "10.0"},       // the carry adds an integer digit
      {2.5, 0, 0, "3"},
      {0.5, 0, 0, "1"},
      {0.4999, 0, 0, "0"},
      {0.04, 0, 1, "0.0"},
      {52.0 / 1024, 0, 1, "0.1"},
      {51.0 / 1024, 0, 1, "0.0"},
      {256.0 / 1024, 0, 1, "0.3"},
      {10240000.0 / 1024, 7, 1, "10000.0"},  // wider than its field: written in full
      {3.0, 7, 1, "    3.0"},
      {0.0, 5, 0, "    0"},
      {3072000.0 / 1024 / 1000, 7, 2, "   3.00"},
      {209715200.0 / 1024, 5, 0, "204800"},
      {-1.25, 6, 1, "  -1.3"},
      {123456789012345.0, 0, 0, "123456789012000"},  // only 12 digits decide
      {0.000001, 0, 2, "0.00"},
      {99.995, 0, 2, "100.00"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), c.expected)
        << c.value << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(FormatInt, RightAlignsAndNeverCuts) {
  EXPECT_EQ(FormatInt(7, 4), "   7");
  EXPECT_EQ(FormatInt(-7, 4), "  -7");
  EXPECT_EQ(FormatInt(65535, 3), "65535");
  EXPECT_EQ(FormatInt(0, 0), "0");
  // 2147483648 is one past the largest 32-bit int, and the minus is applied after the literal is
  // read.
  EXPECT_EQ(FormatInt(-2147483648LL, 1), "-2147483648");
}

TEST(PadText, AlignsWithoutCutting) {
  EXPECT_EQ(PadLeft("ab", 5), "   ab");
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadLeft("abcdef", 3), "abcdef");
  EXPECT_EQ(PadRight("", 3), "   ");
}

TEST(RoundHalfAway, ProgressBarValues) {
  EXPECT_EQ(RoundHalfAway(2.5), 3);
  EXPECT_EQ(RoundHalfAway(3.3333), 3);
  // Negative halves go down: -2.5 gives -3, where floor(x + 0.5) would give -2.
  EXPECT_EQ(RoundHalfAway(6.6667), 7);
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
}

}  // namespace
}  // namespace quorix
