#include "screen/console.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "files/held_effects.h"
#include "screen/backends.h"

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

// Text written in one piece lands as it does written a character at a time:
// runs cut at the window's edge, at control characters and at the last row.
TEST(Console, TextInOnePieceLandsAsCharacterByCharacter) {
  const std::vector<WindowRect> windows = {{14, 10, 62, 11}, {1, 1, 80, 25}, {5, 3, 5, 4}, {70, 20, 72, 20}};
  std::vector<std::string> texts;
  for (std::size_t length = 0; length <= 255; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + i % 26));
    texts.push_back(text);
  }
  texts.push_back("ab\acd\bef\rgh\nij\x0Bkl\x0Cmn\x0Eop\x80\xFF");  // 11, 12, 14: cells like any other
  texts.push_back(std::string(49, 'x') + "\n" + std::string(48, 'y') + "\r\n\b\b");
  texts.push_back("\n\n\n\r\a");
  for (const WindowRect& window : windows) {
    for (const std::string& text : texts) {
      for (const int column : {1, 2, window.width()}) {
        Console whole;
        Console single;
        for (Console* console : {&whole, &single}) {
          ASSERT_TRUE(console->Window(window.left, window.top, window.right, window.bottom).ok());
          console->SetAttribute(0x70);
          ASSERT_TRUE(console->ClearWindow().ok());
          ASSERT_TRUE(console->Write("before").ok());
          ASSERT_TRUE(console->GotoXY(column, window.height()).ok());
          console->SetAttribute(0x1E);
        }
        ASSERT_TRUE(whole.Write(text).ok());
        for (const char c : text) ASSERT_TRUE(single.WriteChar(static_cast<std::uint8_t>(c)).ok());
        ASSERT_TRUE(whole.ClearToEndOfLine().ok());
        ASSERT_TRUE(single.ClearToEndOfLine().ok());
        ASSERT_EQ(whole.cells(), single.cells()) << window.width() << " columns, text of " << text.size();
        ASSERT_EQ(whole.cursor_column(), single.cursor_column());
        ASSERT_EQ(whole.cursor_row(), single.cursor_row());
      }
    }
  }
}

// What a back end that wants everything is told: every change of the cells
// with the cursor, and each window line as written since the last break.
struct Told {
  int cells = 0;
  int finished = 0;
  std::vector<std::string> lines;
  ScreenCells last_cells{};
  int column = 0, row = 0;
};

class TellingBackend : public ConsoleBackend {
 public:
  TellingBackend(Told& told, bool cells, bool lines) : told_(told), cells_(cells), lines_(lines) {}
  Status CellsChanged(const ScreenCells& cells, int column, int row) override {
    ++told_.cells;
    told_.last_cells = cells;
    told_.column = column;
    told_.row = row;
    return Status::Ok();
  }
  Status LineWritten(std::string_view text) override {
    told_.lines.emplace_back(text);
    return Status::Ok();
  }
  Status PlainText(std::string_view, bool) override { return Status::Ok(); }
  Status FullScreenStarted() override { return Status::Ok(); }
  Status Event(std::string_view) override { return Status::Ok(); }
  Status CursorVisible(bool) override { return Status::Ok(); }
  Status Finish(const ScreenCells& cells, int column, int row) override {
    ++told_.finished;
    told_.last_cells = cells;
    told_.column = column;
    told_.row = row;
    return Status::Ok();
  }
  Status LeaveScreen() override { return Status::Ok(); }
  bool WantsCells() const override { return cells_; }
  bool WantsLines() const override { return lines_; }

 private:
  Told& told_;
  bool cells_;
  bool lines_;
};

void ShowNames(Console& console, const std::vector<std::string>& names) {
  ASSERT_TRUE(console.Window(14, 10, 62, 11).ok());
  ASSERT_TRUE(console.ClearWindow().ok());
  for (const std::string& name : names) {
    ASSERT_TRUE(console.WriteLine(name).ok());
    ASSERT_TRUE(console.GotoXY(10, 1).ok());
    ASSERT_TRUE(console.Write(name.substr(0, name.size() / 2)).ok());
    ASSERT_TRUE(console.WriteLine(name.substr(name.size() / 2)).ok());
    ASSERT_TRUE(console.ClearToEndOfLine().ok());
  }
  ASSERT_TRUE(console.Finish().ok());
}

TEST(Console, TellsTheBackEndOnlyWhatItWants) {
  std::vector<std::string> names;
  for (std::size_t length : {1, 15, 16, 40, 49, 50, 120, 255}) names.push_back(std::string(length, 'N'));
  names.emplace_back("J\x84rg");
  Told everything, nothing, lines_only;
  Console plain;
  Console all(std::make_unique<TellingBackend>(everything, true, true));
  Console none(std::make_unique<TellingBackend>(nothing, false, false));
  Console lines(std::make_unique<TellingBackend>(lines_only, false, true));
  for (Console* console : {&plain, &all, &none, &lines}) ShowNames(*console, names);

  // The window and its clearing, then per name: each write, each line break
  // (after the write of its text), the move and the clearing.
  EXPECT_EQ(everything.cells, 2 + 7 * static_cast<int>(names.size()));
  EXPECT_EQ(nothing.cells, 0);
  EXPECT_EQ(lines_only.cells, 0);
  // Each name twice, the second in full although it came in two writes; long
  // names too, every time (the buffer is reused, never left holding a line).
  std::vector<std::string> expected_lines;
  for (const std::string& name : names) expected_lines.insert(expected_lines.end(), {name, name});
  EXPECT_EQ(everything.lines, expected_lines);
  EXPECT_EQ(lines_only.lines, expected_lines);
  EXPECT_TRUE(nothing.lines.empty());
  // The screen is the same however much the back end was told, and so is what
  // it is shown at the end.
  for (const Told* told : {&everything, &nothing, &lines_only}) {
    EXPECT_EQ(told->finished, 1);
    EXPECT_EQ(told->last_cells, plain.cells());
    EXPECT_EQ(told->column, 14);
    EXPECT_EQ(told->row, 11);
  }
  EXPECT_EQ(plain.RowText(10, 14, 62), "J\x84rg     J\x84rg" + std::string(36, ' '));
}

// Held behind a bulletin being flushed, the back end is told the same lines
// in the same order once the flush has ended, and the cells as they are by
// then; changes of the cells one after another come to it as their last.
TEST(Console, HeldBehindAFlushTheBackEndIsToldLaterInOrder) {
  const std::vector<std::string> names = {"Ann", "Bob Lee", std::string(60, 'N')};
  Told direct, later;
  Console plain(std::make_unique<TellingBackend>(direct, true, true));
  HeldEffects held;
  Console console(HoldBehindFlushes(std::make_unique<TellingBackend>(later, true, true), held));
  std::promise<void> flushed;
  auto flush_ended = flushed.get_future().share();
  ASSERT_TRUE(held.PublishAfterFlush([flush_ended] { flush_ended.wait(); return Status::Ok(); },
                                [] { return Status::Ok(); }, {})
                  .ok());
  ShowNames(plain, names);
  ShowNames(console, names);
  EXPECT_EQ(later.cells, 0);
  EXPECT_TRUE(later.lines.empty());
  EXPECT_EQ(later.finished, 0);

  flushed.set_value();
  ASSERT_TRUE(held.EndRun().ok());
  EXPECT_EQ(later.lines, direct.lines);
  EXPECT_EQ(later.finished, 1);
  EXPECT_EQ(later.last_cells, plain.cells());
  EXPECT_EQ(later.column, direct.column);
  EXPECT_EQ(later.row, direct.row);
  EXPECT_GT(later.cells, 0);
  EXPECT_LT(later.cells, direct.cells);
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
