// The Windows side of the screen. Standard output on a console gets the
// progress window: through virtual terminal sequences where the console
// takes them (Windows 10 and later), else through the console's screen buffer
// API. The text goes out as UTF-16, so the code page 437 glyphs show whatever
// the console's code page is. Output redirected to a file or a pipe (a
// scheduled task's log) gets the plain log, byte for byte as on POSIX.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "text/cp437.h"
#include "screen/backends.h"
#include "screen/terminal_guard.h"
#include "screen/win32_console.h"

namespace quorix {

namespace {

Status ScreenWriteFailed() { return MakeDosError(kScreenWriteFailed, "writing to", "the screen"); }

// What an interrupt must put back: the console's mode, and either the VT
// attributes and cursor or the buffer's attribute and cursor.
struct ConsoleState {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool virtual_terminal = false;
  bool restore_mode = false;
  DWORD original_mode = 0;
  bool restore_buffer = false;
  WORD original_attribute = 0x07;
  CONSOLE_CURSOR_INFO original_cursor{};
};
ConsoleState g_console;

HANDLE HandleOf(std::FILE* out) { return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(out))); }

bool WriteWide(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 16384));
    if (!::WriteConsoleW(console, text.data(), chunk, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

std::wstring WideOfUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

BOOL WINAPI RestoreConsoleOnInterrupt(DWORD) {
  RestoreTerminalState();
  return FALSE;  // the default handler ends the process
}

void Watch(HANDLE handle, bool virtual_terminal) {
  g_console.handle = handle;
  g_console.virtual_terminal = virtual_terminal;
  ::SetConsoleCtrlHandler(RestoreConsoleOnInterrupt, TRUE);
}

// Collects a frame and writes it in one piece at the flush: a console write
// must not split a UTF-8 sequence.
class ConsoleTerminalOutput : public TerminalOutput {
 public:
  explicit ConsoleTerminalOutput(HANDLE console) : console_(console) { Watch(console, true); }
  ~ConsoleTerminalOutput() override {
    (void)Flush();
    RestoreTerminalState();
    UnwatchTerminal();
  }
  Status Put(std::string_view utf8) override {
    pending_ += utf8;
    return Status::Ok();
  }
  Status Flush() override {
    const std::wstring wide = WideOfUtf8(pending_);
    pending_.clear();
    return WriteWide(console_, wide) ? Status::Ok() : ScreenWriteFailed();
  }

 private:
  HANDLE console_;
  std::string pending_;
};

// The screen drawn into the console's buffer at the top of its visible window.
class ConsoleApiBackend : public ConsoleBackend {
 public:
  explicit ConsoleApiBackend(HANDLE console) : console_(console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(console_, &info)) {
      origin_ = {info.srWindow.Left, info.srWindow.Top};
      g_console.original_attribute = info.wAttributes;
    }
    ::GetConsoleCursorInfo(console_, &g_console.original_cursor);
    g_console.restore_buffer = true;
    Watch(console_, false);
  }
  ~ConsoleApiBackend() override {
    RestoreTerminalState();
    UnwatchTerminal();
  }

  Status CellsChanged(const ScreenCells& cells, int column, int row) override {
    if (!drawing_) return Status::Ok();
    if (!pacing_.Due()) return Status::Ok();
    return Draw(cells, column, row);
  }

  Status LineWritten(std::string_view) override { return Status::Ok(); }
  bool WantsLines() const override { return false; }

  Status PlainText(std::string_view text, bool line_end) override {
    std::wstring wide;
    for (const char c : text) wide.push_back(static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(c))));
    if (line_end) wide += L"\r\n";
    return WriteWide(console_, wide) ? Status::Ok() : ScreenWriteFailed();
  }

  Status FullScreenStarted() override {
    drawing_ = true;
    return Status::Ok();
  }

  Status Event(std::string_view) override { return Status::Ok(); }

  Status CursorVisible(bool visible) override {
    CONSOLE_CURSOR_INFO cursor = g_console.original_cursor;
    if (cursor.dwSize == 0) cursor.dwSize = 25;
    cursor.bVisible = visible ? TRUE : FALSE;
    return ::SetConsoleCursorInfo(console_, &cursor) ? Status::Ok() : ScreenWriteFailed();
  }

  Status Finish(const ScreenCells& cells, int column, int row) override {
    if (!drawing_) return Status::Ok();
    return Draw(cells, column, row);
  }

  Status LeaveScreen() override {
    if (!drawing_) return Status::Ok();
    if (!::SetConsoleCursorPosition(console_, At(1, kScreenRows))) return ScreenWriteFailed();
    return WriteWide(console_, L"\r\n") ? Status::Ok() : ScreenWriteFailed();
  }

 private:
  COORD At(int column, int row) const {
    return {static_cast<SHORT>(origin_.X + column - 1), static_cast<SHORT>(origin_.Y + row - 1)};
  }

  Status Draw(const ScreenCells& cells, int cursor_column, int cursor_row) {
    CHAR_INFO buffer[kScreenRows * kScreenColumns];
    for (int row = 0; row < kScreenRows; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        const Cell& cell = cells[row][column];
        CHAR_INFO& out = buffer[row * kScreenColumns + column];
        out.Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(cell.character));
        // The console's attribute bits are the PC's; it has no blinking, so the
        // blink bit is dropped rather than shown as a bright background.
        out.Attributes = static_cast<WORD>(cell.attribute & 0x7F);
      }
    }
    SMALL_RECT region{origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + kScreenColumns - 1),
                      static_cast<SHORT>(origin_.Y + kScreenRows - 1)};
    if (!::WriteConsoleOutputW(console_, buffer, {kScreenColumns, kScreenRows}, {0, 0}, &region)) {
      return ScreenWriteFailed();
    }
    // The cursor may stand outside a buffer smaller than the screen; that is no failure.
    ::SetConsoleCursorPosition(console_, At(cursor_column, cursor_row));
    pacing_.Drawn();
    return Status::Ok();
  }

  HANDLE console_;
  COORD origin_{0, 0};
  bool drawing_ = false;
  DrawPacing pacing_;
};

// Some consoles take the VT mode but print the sequences as text (Wine's, for
// one). A reset sequence that moves the cursor was printed: it is blanked out
// again and the console is drawn through its buffer instead.
bool ConsoleActsOnSequences(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO before, after;
  if (!::GetConsoleScreenBufferInfo(console, &before)) return false;
  constexpr wchar_t kProbe[] = L"\x1b[0m";
  DWORD written = 0;
  if (!::WriteConsoleW(console, kProbe, 4, &written, nullptr)) return false;
  if (!::GetConsoleScreenBufferInfo(console, &after)) return false;
  if (after.dwCursorPosition.X == before.dwCursorPosition.X && after.dwCursorPosition.Y == before.dwCursorPosition.Y) {
    return true;
  }
  DWORD blanked = 0;
  ::FillConsoleOutputCharacterW(console, L' ', 4, before.dwCursorPosition, &blanked);
  ::SetConsoleCursorPosition(console, before.dwCursorPosition);
  return false;
}

}  // namespace

std::unique_ptr<ConsoleBackend> MakeWindowsConsoleBackend(HANDLE console) {
  g_console = ConsoleState{};
  DWORD mode = 0;
  ::GetConsoleMode(console, &mode);
  g_console.original_mode = mode;
  g_console.restore_mode = true;
  if (::SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    if (ConsoleActsOnSequences(console)) {
      return MakeTerminalBackend(std::make_unique<ConsoleTerminalOutput>(console));
    }
    ::SetConsoleMode(console, mode);
  }
  return std::make_unique<ConsoleApiBackend>(console);
}

std::unique_ptr<ConsoleBackend> MakeConsoleBufferBackend(HANDLE console) {
  g_console = ConsoleState{};
  return std::make_unique<ConsoleApiBackend>(console);
}

void WatchTerminal(std::FILE* out) { Watch(HandleOf(out), true); }

void UnwatchTerminal() {
  ::SetConsoleCtrlHandler(RestoreConsoleOnInterrupt, FALSE);
  g_console.handle = INVALID_HANDLE_VALUE;
}

void RestoreTerminalState() {
  const HANDLE handle = g_console.handle;
  if (handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(handle, &mode) != 0;
  if (g_console.virtual_terminal) {
    if (console) {
      (void)WriteWide(handle, WideOfUtf8(kTerminalSaneSequence));
    } else {
      DWORD written = 0;
      ::WriteFile(handle, kTerminalSaneSequence, sizeof kTerminalSaneSequence - 1, &written, nullptr);
    }
  }
  if (g_console.restore_buffer && console) {
    ::SetConsoleTextAttribute(handle, g_console.original_attribute);
    CONSOLE_CURSOR_INFO cursor = g_console.original_cursor;
    if (cursor.dwSize == 0) cursor.dwSize = 25;
    cursor.bVisible = TRUE;
    ::SetConsoleCursorInfo(handle, &cursor);
  }
  if (g_console.restore_mode && console) ::SetConsoleMode(handle, g_console.original_mode);
}

ConsoleOutput ChooseConsoleOutput(std::FILE* out, LogDetail detail) {
  const HANDLE handle = HandleOf(out);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    // A console window smaller than the screen gets the plain log, as a small terminal does.
    const bool fits = !::GetConsoleScreenBufferInfo(handle, &info) ||
                      (info.srWindow.Right - info.srWindow.Left + 1 >= kWindowColumns &&
                       info.srWindow.Bottom - info.srWindow.Top + 1 >= kWindowRows);
    if (fits) {
      std::fflush(out);
      return ConsoleOutput{MakeWindowsConsoleBackend(handle), true};
    }
  }
  return ConsoleOutput{MakePlainLogBackend(out, detail), false};
}

void PrepareStandardStreams() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

}  // namespace quorix
