// The progress window as a Windows console shows it: drawn into a screen
// buffer of the test's own and read back cell by cell.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>

#include "screen/console.h"
#include "screen/win32_console.h"

namespace quorix {
namespace {

// Under Wine a program has a console only when it runs on a terminal; ctest
// runs these tests once more on a pseudo-terminal with QUORIX_REQUIRE_CONSOLE set.
HANDLE NewScreenBuffer() {
  return ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     CONSOLE_TEXTMODE_BUFFER, nullptr);
}

// A macro rather than a function, because FAIL and GTEST_SKIP return from the function they stand
// in and here must leave the test itself.
#define QX_NEED_CONSOLE(buffer)                                                           \
  if ((buffer) == INVALID_HANDLE_VALUE) {                                                 \
    if (std::getenv("QUORIX_REQUIRE_CONSOLE") != nullptr) FAIL() << "no console";         \
    GTEST_SKIP() << "no console here (the run on a pseudo-terminal has one)";             \
  }

struct ShownCell {
  wchar_t character;
  WORD attribute;
};

// Column and row count from 1, while the console's region counts from 0 with both corners
// included: cell (2, 2) is read as 1, 1, 1, 1. A failed read gives a null character with attribute
// 0, which matches no expected cell.
ShownCell CellOf(HANDLE buffer, int column, int row) {
  CHAR_INFO cell{};
  SMALL_RECT region{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1), static_cast<SHORT>(column - 1),
                    static_cast<SHORT>(row - 1)};
  if (!::ReadConsoleOutputW(buffer, &cell, {1, 1}, {0, 0}, &region)) return {L'\0', 0};
  return {cell.Char.UnicodeChar, cell.Attributes};
}

TEST(Win32Console, BothWaysShowTheSameCellsAndGiveTheCursorBack) {
  using Factory = std::function<std::unique_ptr<ConsoleBackend>(HANDLE)>;
  for (const Factory& make : {Factory(MakeWindowsConsoleBackend), Factory(MakeConsoleBufferBackend)}) {
    // Each backend draws into a new buffer, so the second cannot pass on cells the first one left.
    const HANDLE buffer = NewScreenBuffer();
    QX_NEED_CONSOLE(buffer);
    ::SetConsoleScreenBufferSize(buffer, {kScreenColumns, kScreenRows});
    // The cursor starts visible, so the later checks see it change both ways.
    CONSOLE_CURSOR_INFO cursor{25, TRUE};
    ::SetConsoleCursorInfo(buffer, &cursor);
    {
      // The inner scope ends the Console before the cells and the restored cursor are read; the
      // buffer itself stays open until the test closes it.
      Console console(make(buffer));
      ASSERT_TRUE(console.ClearWindow().ok());
      // The corners are inclusive: (30, 4) is the last cell inside and (31, 4) the first one
      // outside, still 0x07 from the clearing before.
      ASSERT_TRUE(console.Window(2, 2, 30, 4).ok());
      console.SetAttribute(0x1E);  // yellow on blue
      ASSERT_TRUE(console.ClearWindow().ok());
      // These bytes are code page 437 characters: 0xB1, 0xC4 and even the control code 0x01 must
      // come out as their Unicode glyphs.
      ASSERT_TRUE(console.Write("Hi\xB1\xC4\x01").ok());
      // Bit 7 is not passed on to the console: 0xCF is expected back as 0x4F.
      console.SetAttribute(0xCF);  // bright white on red, blinking
      ASSERT_TRUE(console.Write("!").ok());
      ASSERT_TRUE(console.HideCursor().ok());
      ASSERT_TRUE(console.Finish().ok());
      CONSOLE_CURSOR_INFO hidden{};
      ::GetConsoleCursorInfo(buffer, &hidden);
      EXPECT_FALSE(hidden.bVisible);
    }
    const struct {
      int column;
      wchar_t character;
      WORD attribute;
    } expected[] = {{2, L'H', 0x1E},      {3, L'i', 0x1E},      {4, L'\u2592', 0x1E}, {5, L'\u2500', 0x1E},
                    {6, L'\u263A', 0x1E}, {7, L'!', 0x4F},      {8, L' ', 0x1E},      {1, L' ', 0x07}};
    for (const auto& cell : expected) {
      const ShownCell shown = CellOf(buffer, cell.column, 2);
      EXPECT_EQ(shown.character, cell.character) << "column " << cell.column;
      // Only the low byte holds the colours; the console keeps other flags in the high byte.
      EXPECT_EQ(shown.attribute & 0xFF, cell.attribute) << "column " << cell.column;
    }
    EXPECT_EQ(CellOf(buffer, 30, 4).attribute & 0xFF, 0x1E) << "the window is cleared in its attribute";
    EXPECT_EQ(CellOf(buffer, 31, 4).attribute & 0xFF, 0x07);
    CONSOLE_CURSOR_INFO after{};
    ::GetConsoleCursorInfo(buffer, &after);
    EXPECT_TRUE(after.bVisible) << "the cursor is shown again when the program ends";
    ::CloseHandle(buffer);
  }
}

}  // namespace
}  // namespace quorix
