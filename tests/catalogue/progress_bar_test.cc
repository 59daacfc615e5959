/*
 * Draws a progress bar into a Console and reads its cells back. The scan window is opened first;
 * then DrawProgressLabel puts the label and twenty light cells into a window row, and MarkProgress
 * darkens single cells by number.
 */
#include "catalogue/progress_bar.h"

#include <gtest/gtest.h>

#include "screen/progress_window.h"

namespace quorix {
namespace {

// Screen column of scan-window column c; scan rows 1 and 2 are screen rows 10 and 11.
constexpr int ScreenColumn(int c) { return 13 + c; }

TEST(ProgressBar, LabelThenTwentyLightCellsAndOneDarkCellPerMark) {
  Console console;
  ASSERT_TRUE(OpenScanWindow(console).ok());
  ASSERT_TRUE(DrawProgressLabel(console, 2, 20, "Writing").ok());
  EXPECT_EQ(console.attribute(), kAttrWindow);
  EXPECT_EQ(console.RowText(11, ScreenColumn(10), ScreenColumn(18)), "Writing: ");
  for (int c = 10; c <= 18; ++c) EXPECT_EQ(console.CellAt(ScreenColumn(c), 11).attribute, 0x70) << c;
  for (int c = 19; c <= 38; ++c) {
    EXPECT_EQ(console.CellAt(ScreenColumn(c), 11), (Cell{0xB1, 0x7F})) << c;
  }
  EXPECT_EQ(console.CellAt(ScreenColumn(39), 11).character, ' ');

  // Value 0 has no cell of its own and must still succeed; 1 and 20 are the two ends, columns 19
  // and 38. The cells between stay light, so a mark does not fill the bar up to itself.
  ASSERT_TRUE(MarkProgress(console, "Writing", 0, 2).ok());
  ASSERT_TRUE(MarkProgress(console, "Writing", 1, 2).ok());
  ASSERT_TRUE(MarkProgress(console, "Writing", 20, 2).ok());
  EXPECT_EQ(console.CellAt(ScreenColumn(19), 11), (Cell{0xB1, 0x70}));
  EXPECT_EQ(console.CellAt(ScreenColumn(38), 11), (Cell{0xB1, 0x70}));
  for (int c = 20; c <= 37; ++c) EXPECT_EQ(console.CellAt(ScreenColumn(c), 11).attribute, 0x7F) << c;
  // Row 1 untouched.
  EXPECT_EQ(console.RowText(10, ScreenColumn(1), ScreenColumn(49)), std::string(49, ' '));
}

}  // namespace
}  // namespace quorix
