/*
 * Puts the Windows console and standard streams into the modes the tools need and reports on the
 * terminal. PrepareAnsiOutput saves the output mode and code page in globals, and RestoreConsole
 * puts them back at normal exit. WaitForKey changes the input mode for its own run and restores it
 * before returning.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "tools/terminal.h"

namespace quorix::tools {

namespace {

UINT g_original_output_code_page = 0;
HANDLE g_console = INVALID_HANDLE_VALUE;
DWORD g_original_mode = 0;

void RestoreConsole() {
  if (g_console != INVALID_HANDLE_VALUE) ::SetConsoleMode(g_console, g_original_mode);
  if (g_original_output_code_page != 0) ::SetConsoleOutputCP(g_original_output_code_page);
}

}  // namespace

// Text mode would write each \n as \r\n; binary mode lets the bytes through unchanged.
void UseBinaryStandardStreams() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

void PrepareAnsiOutput() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails when output goes to a file or pipe; then nothing is changed and no exit
  // handler is registered.
  if (out == INVALID_HANDLE_VALUE || !::GetConsoleMode(out, &mode)) return;
  g_console = out;
  g_original_mode = mode;
  g_original_output_code_page = ::GetConsoleOutputCP();
  ::SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  ::SetConsoleOutputCP(CP_UTF8);
  std::atexit(RestoreConsole);
}

bool IsInteractive() {
  DWORD mode = 0;
  // Both ends must be consoles: redirecting either one makes its call fail.
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) &&
         ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

// Reads one key press from the console without echo; Ctrl-C comes as a key
// while line input and processed input are off.
bool WaitForKey() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (!::GetConsoleMode(in, &saved)) return false;
  ::SetConsoleMode(in, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
  bool go_on = false;
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!::ReadConsoleInputW(in, &record, 1, &got) || got == 0) break;
    // Releases are skipped, so letting go of an earlier key is not taken as the answer.
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const wchar_t key = record.Event.KeyEvent.uChar.UnicodeChar;
    if (key == 0) continue;  // a shift or control key alone
    // Lower-case q, Ctrl-C, Ctrl-D and Ctrl-Z give false; other characters, Q included, give true.
    go_on = key != L'q' && key != 0x03 && key != 0x04 && key != 0x1A;
    break;
  }
  ::SetConsoleMode(in, saved);
  return go_on;
}

TerminalSize OutputTerminalSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return {};
  // The window's edges are inclusive: Left 0 and Right 79 give 80 columns.
  return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
}

}  // namespace quorix::tools
