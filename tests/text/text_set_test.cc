#include "text/text_set.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/text/text_search_cases.h"
#include "text/text_search_portable.h"

namespace quorix {
namespace {

// The one-pass search must agree with a plain substring search for every
// text and its first position: one-character texts, texts sharing first
// characters, repeated texts, texts at the line's end or longer than the
// line, NUL and high bytes, lines shorter and longer than a block of sixteen.
TEST(TextSet, FindsWhatASubstringSearchFinds) {
  const std::vector<std::string> texts = {
      "ab", "a", "abc", "ab", "", "b\xFF", std::string("\0a", 2), "cab", "aab", "bbbb", "\xFF", "ca",
      "abcabcabcab", "ba\xFF\xFF", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
  };
  std::vector<std::string_view> views(texts.begin(), texts.end());
  const TextSet set(views);
  const char alphabet[] = {'a', 'b', 'c', '\xFF', '\0'};
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    // Mostly short lines, where few letters give many matches; some long.
    std::string line(round % 4 == 0 ? random() % 70 : random() % 9, ' ');
    for (char& c : line) c = alphabet[random() % (round % 8 == 0 ? 4 : sizeof alphabet)];
    std::uint32_t want = 0;
    std::array<std::size_t, TextSet::kMaxTexts> want_first{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::size_t at = texts[i].empty() ? std::string::npos : line.find(texts[i]);
      if (at == std::string::npos) continue;
      want |= std::uint32_t{1} << i;
      want_first[i] = at;
    }
    const std::string shown = "line of " + std::to_string(line.size()) + ": " + ::testing::PrintToString(line);
    ASSERT_EQ(set.Occurring(line), want) << shown;
    std::array<std::size_t, TextSet::kMaxTexts> first{};
    ASSERT_EQ(set.Occurring(line, first), want) << shown;
    ASSERT_EQ(first, want_first) << shown;
    // A padded line: what follows it in memory must not count.
    std::string padded = line;
    for (std::size_t i = 0; i < TextSet::kPadding; ++i) padded += alphabet[random() % sizeof alphabet];
    first = {};
    ASSERT_EQ(set.Occurring(std::string_view(padded).substr(0, line.size()), first, true), want) << shown;
    ASSERT_EQ(first, want_first) << shown;
  }
}

// Texts longer than sixteen characters are compared beyond their first
// sixteen, padded line or not.
TEST(TextSet, ComparesLongTextsWhole) {
  const std::vector<std::string_view> texts = {"Joined conference", "Joined conferencX", "Password failure!"};
  const TextSet set(texts);
  struct Case {
    std::string_view line;
    std::uint32_t want;
  };
  const Case cases[] = {
      {"12:00 Joined conference Main", 1},  {"12:00 Joined conferencX", 2},       {"Joined conferenc", 0},
      {"Password failure! Joined conference", 5}, {"Password failure", 0},          {"xPassword failure!", 4},
  };
  for (const Case& c : cases) {
    std::array<std::size_t, TextSet::kMaxTexts> first{};
    EXPECT_EQ(set.Occurring(c.line, first), c.want) << c.line;
    const std::string padded = std::string(c.line) + "e!ence" + std::string(TextSet::kPadding, 'e');
    EXPECT_EQ(set.Occurring(std::string_view(padded).substr(0, c.line.size()), first, true), c.want) << c.line;
  }
}

TEST(TextSet, KeepsTheFirst32Texts) {
  std::vector<std::string> texts;
  for (int i = 0; i < 34; ++i) {
    std::string text = "t";
    text += std::to_string(i);
    text += ';';
    texts.push_back(std::move(text));
  }
  std::vector<std::string_view> views(texts.begin(), texts.end());
  const TextSet set(views);
  EXPECT_EQ(set.Occurring("t0; t31; t32; t33;"), (std::uint32_t{1} << 31) | 1u);
}

// The portable search, which the processor's variants are held to, against
// a plain substring search, padded line or not.
TEST(TextSearchPortable, FindsWhatASubstringSearchFinds) {
  for (const testing::TextSearchCase& c : testing::TextSearchCases()) {
    const std::vector<std::string_view> texts(c.texts.begin(), c.texts.end());
    const TextSet set(texts);
    for (const std::string& line : c.lines) {
      std::uint32_t want = 0;
      std::array<std::size_t, TextSet::kMaxTexts> want_first{};
      for (std::size_t i = 0; i < c.texts.size() && i < TextSet::kMaxTexts; ++i) {
        const std::size_t at = c.texts[i].empty() ? std::string::npos : line.find(c.texts[i]);
        if (at == std::string::npos) continue;
        want |= std::uint32_t{1} << i;
        want_first[i] = at;
      }
      SCOPED_TRACE(::testing::PrintToString(line));
      std::array<std::size_t, TextSet::kMaxTexts> first{};
      EXPECT_EQ(text_search_portable::Find(set.tables(), line), want);
      EXPECT_EQ(text_search_portable::Find(set.tables(), line, first), want);
      EXPECT_EQ(first, want_first);
      first = {};
      EXPECT_EQ(text_search_portable::FindPadded(set.tables(), line, first), want);
      EXPECT_EQ(first, want_first);
    }
  }
}

}  // namespace
}  // namespace quorix
