#include "text/line_feed_portable.h"

#include <gtest/gtest.h>

#include <string>

#include "quorix_line_feed.h"
#include "tests/text/line_feed_cases.h"

namespace quorix {
namespace {

// The first LF within the window, as a plain search finds it; the chosen
// search of the build agrees.
TEST(LineFeedSearch, FindsTheFirstLineFeedWithinTheWindow) {
  for (const testing::LineFeedCase& c : testing::LineFeedCases()) {
    const std::size_t at = c.text.substr(0, c.window).find('\n');
    const char* want = at == std::string::npos ? nullptr : c.text.data() + at;
    SCOPED_TRACE(::testing::Message() << "size " << c.text.size() << ", window " << c.window << ", LF at " << at);
    EXPECT_EQ(line_feed_portable::FindWithin(c.text.data(), c.text.size(), c.window), want);
    EXPECT_EQ(line_feed::FindWithin(c.text.data(), c.text.size(), c.window), want);
  }
}

}  // namespace
}  // namespace quorix
