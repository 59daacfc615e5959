// The POSIX side's choice between the window and the plain log.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "screen/backends.h"

namespace quorix {
namespace {

// The window needs a terminal of 80 x 25; a smaller one, or no terminal,
// gets the plain log.
TEST(ChooseConsoleOutput, TheWindowOnlyOnATerminalThatHoldsIt) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(ChooseConsoleOutput(file, LogDetail::kConcise).window);
  std::fclose(file);

  int controller = -1;
  int terminal = -1;
  if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  std::FILE* out = ::fdopen(terminal, "w");
  ASSERT_NE(out, nullptr);
  const struct {
    unsigned short columns, rows;
    bool window;
  } cases[] = {{80, 25, true}, {132, 50, true}, {79, 25, false}, {80, 24, false}, {0, 0, true}};
  for (const auto& c : cases) {
    winsize size{};
    size.ws_col = c.columns;
    size.ws_row = c.rows;
    ASSERT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
    EXPECT_EQ(ChooseConsoleOutput(out, LogDetail::kConcise).window, c.window) << c.columns << " x " << c.rows;
  }
  std::fclose(out);
  ::close(controller);
}

}  // namespace
}  // namespace quorix
