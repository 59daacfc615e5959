// The text-window console: an 80 x 25 screen of cells (character and colour
// attribute) with a current window, cursor and attribute, as the PC text
// screen has them. Run control and the generators write only here; a back
// end (a terminal, a plain log, or nothing in tests) shows the result.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/status.h"
#include "screen/text_cell.h"

namespace quorix {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct WindowRect {
  int left = 1, top = 1, right = kScreenColumns, bottom = kScreenRows;  // screen coordinates
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// Cursor start and end scan lines, as the video service keeps them.
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
};

using ScreenCells = std::array<std::array<Cell, kScreenColumns>, kScreenRows>;

// What a back end is told. Every call may fail (a failed screen write).
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Cells changed; the back end may show them now or later.
  virtual Status CellsChanged(const ScreenCells& cells, int cursor_column, int cursor_row) = 0;
  // A line of text ended by a line break inside a window (code page 437).
  virtual Status LineWritten(std::string_view text) = 0;
  // Text written before the screen was first cleared, at the terminal's own
  // cursor (the usage screen); `line_end` when a line break follows.
  virtual Status PlainText(std::string_view text, bool line_end) = 0;
  // The screen was cleared for the first time: from now on the console owns it.
  virtual Status FullScreenStarted() = 0;
  // A progress event for a log ("Top Call: running").
  virtual Status Event(std::string_view text) = 0;
  virtual Status CursorVisible(bool visible) = 0;
  // Shows everything now (end of run, error exit).
  virtual Status Finish(const ScreenCells& cells, int cursor_column, int cursor_row) = 0;
  // The run ends with an error: put the terminal's cursor on a fresh line below
  // the screen so the message that follows stands on its own.
  virtual Status LeaveScreen() = 0;

  // Whether the back end is to be told of changed cells and of lines written
  // in a window. Asked once, when the console takes the back end: one that
  // does nothing with them (a plain log without the trace) spares the console
  // a call per write and the copy of every line, which a scan showing a
  // million names makes a million times.
  virtual bool WantsCells() const { return true; }
  virtual bool WantsLines() const { return true; }
};

class Console {
 public:
  // Without a back end the console is a virtual screen only (tests).
  explicit Console(std::unique_ptr<ConsoleBackend> backend = nullptr);
  ~Console();

  // Makes the rectangle (screen coordinates) the current window and puts the
  // cursor at its (1, 1).
  Status Window(int left, int top, int right, int bottom);
  // Fills the current window with blanks in the current attribute; cursor to (1, 1).
  Status ClearWindow();
  // Moves the cursor inside the current window; positions outside it are ignored.
  Status GotoXY(int column, int row);
  // Writes code page 437 text at the cursor, wrapping and scrolling within the window.
  Status Write(std::string_view text);
  Status WriteChar(std::uint8_t character);
  // Text, then a line break.
  Status WriteLine(std::string_view text = {});
  // Blanks from the cursor to the window's right edge; the cursor stays.
  Status ClearToEndOfLine();
  void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  std::uint8_t attribute() const { return attribute_; }

  // Switches the cursor off and gives its shape, to be set again by RestoreCursor.
  Result<CursorShape> HideCursor();
  Status RestoreCursor(CursorShape shape);

  // A progress event for a plain log; nothing on the screen itself.
  Status Event(std::string_view text);
  // Shows the final state of the screen.
  Status Finish();
  // Shows the final state and moves below it, before an error message.
  Status Abandon();

  // Whether the back end sees what is written in a window: the changed
  // cells, the lines, or the text before the screen is first cleared. When it
  // does not, only the cells as they end up matter.
  bool BackEndSeesWindowWrites() const { return backend_ != nullptr && (tell_cells_ || tell_lines_ || !screen_cleared_); }

  // Read back, for tests and back ends.
  const Cell& CellAt(int column, int row) const { return cells_[row - 1][column - 1]; }
  const ScreenCells& cells() const { return cells_; }
  const WindowRect& window() const { return window_; }
  int cursor_column() const { return cursor_column_; }  // inside the window
  int cursor_row() const { return cursor_row_; }
  // Screen text of a row, columns first to last.
  std::string RowText(int row, int first = 1, int last = kScreenColumns) const;

 private:
  void PutText(std::string_view text);
  void PutCharacter(std::uint8_t character);
  void LineFeed();
  void ScrollUp();
  Status Changed();

  std::unique_ptr<ConsoleBackend> backend_;
  bool tell_cells_ = false;  // the back end wants CellsChanged
  bool tell_lines_ = false;  // the back end wants LineWritten
  ScreenCells cells_{};
  WindowRect window_;
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  std::uint8_t attribute_ = kDefaultAttribute;
  bool screen_cleared_ = false;  // before that, text goes to the terminal as plain lines
  bool cursor_hidden_ = false;
  CursorShape cursor_shape_;
  std::string pending_line_;  // the text written since the last line break, for LineWritten
};

}  // namespace quorix
