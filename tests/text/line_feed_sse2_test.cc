#include "text/line_feed_sse2.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/text/line_feed_cases.h"
#include "text/line_feed_portable.h"

namespace quorix {
namespace {

// Sixteen at a time gives what one at a time gives. Each text is copied to a
// buffer of its own size, so that a read past it shows under the sanitizer.
TEST(LineFeedSse2, AgreesWithThePortableSearch) {
  for (const testing::LineFeedCase& c : testing::LineFeedCases()) {
    const std::size_t size = c.text.size();
    const auto text = std::make_unique<char[]>(size);
    c.text.copy(text.get(), size);
    const char* want = line_feed_portable::FindWithin(text.get(), size, c.window);
    EXPECT_EQ(line_feed_sse2::FindWithin(text.get(), size, c.window), want)
        << "size " << size << ", window " << c.window;
  }
}

}  // namespace
}  // namespace quorix
