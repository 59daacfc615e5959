#include "screen/console.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(Console, WrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  Console console;
  ASSERT_TRUE(console.Window(1, 1, 80, 25).ok());
  console.SetAttribute(0x0A);
  ASSERT_TRUE(console.ClearWindow().ok());
  ASSERT_TRUE(console.Window(14, 10, 62, 11).ok());  // 49 x 2
  console.SetAttribute(0x70);
  ASSERT_TRUE(console.ClearWindow().ok());
  ASSERT_TRUE(console.Write(std::string(49, 'A')).ok());
  EXPECT_EQ(console.cursor_column(), 1);
  EXPECT_EQ(console.cursor_row(), 2);  // wrapped, no scroll yet
  ASSERT_TRUE(console.Write(std::string(49, 'B')).ok());
  // The last cell of the last row scrolls the window up one row.
  EXPECT_EQ(console.RowText(10, 14, 62), std::string(49, 'B'));
  EXPECT_EQ(console.RowText(11, 14, 62), std::string(49, ' '));
  EXPECT_EQ(console.CellAt(14, 11).attribute, 0x70);
  // Outside the window nothing changed.
  EXPECT_EQ(console.CellAt(13, 10).character, ' ');
  EXPECT_EQ(console.CellAt(13, 10).attribute, 0x0A);
  EXPECT_EQ(console.CellAt(14, 9).attribute, 0x0A);
  EXPECT_EQ(console.CellAt(63, 11).attribute, 0x0A);
}

TEST(Console, LineBreakOnTheLastRowScrolls) {
  Console console;
  ASSERT_TRUE(console.Window(14, 10, 62, 11).ok());
  ASSERT_TRUE(console.WriteLine("one").ok());
  ASSERT_TRUE(console.WriteLine("two").ok());
  EXPECT_EQ(console.RowText(10, 14, 16), "two");
  EXPECT_EQ(console.cursor_row(), 2);
  EXPECT_EQ(console.cursor_column(), 1);
}

TEST(Console, ClearToEndOfLineStopsAtTheWindowEdge) {
  Console console;
  ASSERT_TRUE(console.Window(1, 1, 80, 25).ok());
  ASSERT_TRUE(console.Write(std::string(80, 'x')).ok());
  ASSERT_TRUE(console.Window(14, 1, 20, 2).ok());
  console.SetAttribute(0x70);
  ASSERT_TRUE(console.GotoXY(3, 1).ok());
  ASSERT_TRUE(console.ClearToEndOfLine().ok());
  EXPECT_EQ(console.RowText(1, 13, 21), "xxx     x");  // columns 16 to 20 cleared
  EXPECT_EQ(console.CellAt(16, 1).attribute, 0x70);
  EXPECT_EQ(console.cursor_column(), 3);
}

TEST(Console, GotoOutsideTheWindowIsIgnored) {
  Console console;
  ASSERT_TRUE(console.Window(14, 10, 62, 11).ok());
  ASSERT_TRUE(console.GotoXY(10, 2).ok());
  ASSERT_TRUE(console.GotoXY(50, 1).ok());
  ASSERT_TRUE(console.GotoXY(1, 3).ok());
  EXPECT_EQ(console.cursor_column(), 10);
  EXPECT_EQ(console.cursor_row(), 2);
}

TEST(Console, CursorHideGivesTheKeptShape) {
  Console console;
  auto kept = console.HideCursor();
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept.value().start, 6);
  EXPECT_EQ(kept.value().end, 7);
  EXPECT_TRUE(console.RestoreCursor(kept.value()).ok());
}

}  // namespace
}  // namespace quorix
