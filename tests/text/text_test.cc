/*
 * Holds the helpers for edit distance, padding, trimming, quoting and escaping to exact results on
 * fixed inputs. The tests share no state, so they can run in any order. Where a test loops over a
 * table, it uses EXPECT and prints the input, so one bad row is named and the rest still run.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quorix {
namespace {

// Two swapped neighbours cost two edits, not one: "shwo" to "show" gives 2. Each pair is also
// tried the other way round, since the distance must not depend on the order.
TEST(EditDistance, CountsTheEditsBetweenTwoTexts) {
  const struct {
    const char* a;
    const char* b;
    std::size_t edits;
  } cases[] = {{"--verison", "--version", 2}, {"shwo", "show", 2}, {"", "abc", 3}, {"abc", "", 3},
               {"homedir", "homedir", 0}, {"-v", "--version", 7}, {"kitten", "sitting", 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.edits) << c.a << " / " << c.b;
    EXPECT_EQ(EditDistance(c.b, c.a), c.edits) << c.b << " / " << c.a;
  }
}

// The width is a minimum, so 1991 at width 2 keeps its four digits, and a width of 0 or below adds
// nothing. The largest 64-bit number has 20 digits, so width 21 puts one zero before it.
TEST(ZeroPadded, FillsWithZerosAndNeverCuts) {
  struct Case {
    std::uint64_t number;
    int width;
    const char* expected;
  };
  const Case cases[] = {
      {5, 2, "05"},   {0, 2, "00"},  {12, 2, "12"},   {1991, 2, "1991"},  // day and year of the since text
      {7, 3, "007"},  {42, 3, "042"}, {255, 3, "255"}, {12345, 3, "12345"},
      {9, 0, "9"},    {9, -1, "9"},
      {std::numeric_limits<std::uint64_t>::max(), 21, "018446744073709551615"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZeroPadded(c.number, c.width), c.expected) << c.number << " " << c.width;
}

// A number too wide for its field turns into zeros instead of losing digits: 1000 at three digits
// gives "000", the same as 0.
TEST(FixedDigitsOrZeros, GivesZerosForANumberThatDoesNotFit) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "000"}, {7, "007"}, {42, "042"}, {512, "512"}, {999, "999"}, {1000, "000"}, {65535, "000"},
      {std::numeric_limits<std::uint64_t>::max(), "000"}};
  for (const auto& [number, expected] : cases) EXPECT_EQ(FixedDigitsOrZeros(number, 3), expected) << number;
}

TEST(TrimBlanks, DropsBlanksAndTabsAroundOnly) {
  // The tab after the comma stays, as it stands between other characters.
  EXPECT_EQ(TrimBlanks(" \t 1-8 ,\t12 \t"), "1-8 ,\t12");
  EXPECT_EQ(TrimBlanks("x"), "x");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(TrimBlanks(""), "");
}

TEST(Text, RepeatedAndQuoted) {
  EXPECT_EQ(Repeated(0xC4, 3), "\xC4\xC4\xC4");
  EXPECT_EQ(Repeated(' ', 0), "");
  EXPECT_EQ(Quoted("a b"), "\"a b\"");
  EXPECT_EQ(Quoted(""), "\"\"");
}

TEST(HtmlEscaped, EscapesEveryCharacterWithAMeaningInHtml) {
  EXPECT_EQ(HtmlEscaped("<b class=\"x\">Tom & Jerry's</b>"),
            "&lt;b class=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/b&gt;");
  EXPECT_EQ(HtmlEscaped("\xE2\x95\x94 plain"), "\xE2\x95\x94 plain");  // UTF-8 passes as it is
  std::string out = "<pre>";
  // Appending escapes the new text only; the tag already in the string stays markup.
  AppendHtmlEscaped(out, "&");
  EXPECT_EQ(out, "<pre>&amp;");
}

TEST(SafeHostText, KeepsUtf8AndShowsOtherBytesAsGlyphs) {
  const struct {
    const char* host;
    const char* log;
  } cases[] = {
      {"/srv/bbs/Caf\xC3\xA9", "/srv/bbs/Caf\u00E9"},         // UTF-8 as it is
      {"/srv/J\x84RG", "/srv/J\u00E4RG"},                      // a lone byte: its code page 437 glyph
      {"a\x1B[31mb", "a\u2190[31mb"},                          // no escape gets through
      {"x\xC2\x85y", "x\u252C\u00E0y"},                        // a C1 control is no text either
      {"\xC0\xAF", "\u2514\u00BB"},                            // an overlong form is not UTF-8
      {"\xF0\x9F\x93\x81", "\U0001F4C1"},                      // four bytes
  };
  for (const auto& c : cases) EXPECT_EQ(SafeHostText(c.host), c.log) << c.host;
}

}  // namespace
}  // namespace quorix
