#include "text/number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace quorix {
namespace {

struct FixedCase {
  double value;
  int width;
  int decimals;
  std::string expected;
};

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
      {-0.0, 5, 2, " 0.00"},  // a zero has no sign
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

// Ties and near-ties over the whole range, on both sides of zero. Exact ties
// at the 12-digit cut arise only with ten or more integer digits; below that
// the cut to 12 digits decides first and the cut to the decimals second.
TEST(FormatFixed, HalvesRoundAwayFromZeroAtBothCuts) {
  const FixedCase cases[] = {
      {0.125, 0, 2, "0.13"},           // exact binary ties
      {-0.125, 0, 2, "-0.13"},
      {2.5, 0, 0, "3"},
      {-2.5, 0, 0, "-3"},
      {0.375, 0, 2, "0.38"},
      {-0.375, 0, 2, "-0.38"},
      {1.2349999, 0, 2, "1.23"},       // near-ties below and above
      {-1.2349999, 0, 2, "-1.23"},
      {1.2350001, 0, 2, "1.24"},
      {-1.2350001, 0, 2, "-1.24"},
      {98.76549999, 0, 3, "98.765"},
      {98.76550001, 0, 3, "98.766"},
      {0.00049999, 0, 3, "0.000"},
      {-0.0005000001, 0, 3, "-0.001"},
      {0.0005, 0, 3, "0.001"},
      {0.123449999999999, 0, 4, "0.1235"},  // the 12-digit cut makes a tie first
      {-0.123449999999999, 0, 4, "-0.1235"},
      {0.12344999999, 0, 4, "0.1234"},       // within 12 digits: stays below
      {1234567890.125, 0, 2, "1234567890.13"},  // exact ties at the 12-digit cut
      {-1234567890.125, 0, 2, "-1234567890.13"},
      {1234567890.375, 0, 2, "1234567890.38"},
      {12345678901.25, 0, 1, "12345678901.3"},
      {-12345678901.25, 0, 1, "-12345678901.3"},
      {123456789012.5, 0, 0, "123456789013"},
      {-123456789012.5, 0, 0, "-123456789013"},
      {1234567890125.0, 0, 0, "1234567890130"},
      {1234567890124.0, 0, 0, "1234567890120"},
      {1234567890.1249, 0, 2, "1234567890.12"},  // near-ties at the 12-digit cut
      {1234567890.1251, 0, 2, "1234567890.13"},
      {-1234567890.1251, 0, 2, "-1234567890.13"},
      // Below the half although 17 digits read ...50000: the exact digits decide.
      {0.1234567890125, 0, 12, "0.123456789012"},  // 0.12345678901249999837...
      {-123.4567890125, 0, 10, "-123.4567890120"},  // 123.45678901249999626...
      {0.12345678901250001, 0, 12, "0.123456789013"},
      {999999999999.5, 0, 0, "1000000000000"},   // the carry adds a digit
      {-999999999999.5, 0, 0, "-1000000000000"},
      {9999999999.995, 0, 2, "10000000000.00"},
      {4.9406564584124654e-324, 0, 2, "0.00"},    // the smallest subnormal
      {1.7976931348623157e308, 0, 0, "179769313486" + std::string(297, '0')},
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
  EXPECT_EQ(RoundHalfAway(6.6667), 7);
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
}

}  // namespace
}  // namespace quorix
