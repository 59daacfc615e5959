#include "text/text_search_byte_shuffles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/text/text_search_cases.h"
#include "text/text_search_portable.h"
#include "text/text_set.h"

namespace quorix {
namespace {

// The byte shuffles find what the portable search finds, at the same first
// positions, over a plain line and over one padded with bytes that must not
// count.
TEST(TextSearchByteShuffles, AgreesWithThePortableSearch) {
  if (!text_search_byte_shuffles::Available()) GTEST_SKIP() << "the processor has no SSSE3";
  using Positions = std::array<std::size_t, TextSetTables::kMaxTexts>;
  for (const testing::TextSearchCase& c : testing::TextSearchCases()) {
    const std::vector<std::string_view> texts(c.texts.begin(), c.texts.end());
    const TextSet set(texts);
    const TextSetTables& tables = set.tables();
    ASSERT_TRUE(tables.shuffles);
    for (const std::string& line : c.lines) {
      SCOPED_TRACE(::testing::Message() << "line of " << line.size() << ": " << ::testing::PrintToString(line));
      Positions want_first{};
      const std::uint32_t want = text_search_portable::Find(tables, line, want_first);
      EXPECT_EQ(text_search_byte_shuffles::Find(tables, line), want);
      Positions first{};
      EXPECT_EQ(text_search_byte_shuffles::Find(tables, line, first), want);
      EXPECT_EQ(first, want_first);
      // Each line alone in a buffer of its own with exactly its padding.
      for (const char pad : {'\0', 'a', '\xFF', ']'}) {
        std::string padded = line + std::string(TextSetTables::kPadding, pad);
        first = {};
        EXPECT_EQ(text_search_byte_shuffles::FindPadded(tables, std::string_view(padded).substr(0, line.size()), first),
                  want);
        EXPECT_EQ(first, want_first);
      }
    }
  }
}

}  // namespace
}  // namespace quorix
