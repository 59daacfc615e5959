// The platform's side of the tools' standard streams and of quorix-view's
// terminal: whether a person is at it, waiting for a key at a pause, and
// readying it for ANSI text.
#pragma once

namespace quorix::tools {

// Standard output and error write their bytes as they are (no CR before LF
// on Windows), so redirected output is the same on every platform.
void UseBinaryStandardStreams();

// Readies standard output for UTF-8 text with ANSI sequences (on a Windows
// console: virtual terminal processing and the UTF-8 code page).
void PrepareAnsiOutput();

// Standard input and output are both a terminal.
bool IsInteractive();

// Waits for one key, as the host does at a pause; false when the reader quits
// (q, Ctrl-C, end of input).
bool WaitForKey();

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};
// The size of the terminal standard output goes to; zeros when it tells none.
TerminalSize OutputTerminalSize();

}  // namespace quorix::tools
