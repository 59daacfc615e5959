#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "tools/terminal.h"

namespace quorix::tools {

void UseBinaryStandardStreams() {}

void PrepareAnsiOutput() {}

bool IsInteractive() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// Signals stay off while the terminal is raw, so the terminal is always given
// back in its own mode.
bool WaitForKey() {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  char key = 0;
  const ssize_t got = read(STDIN_FILENO, &key, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return got == 1 && key != 'q' && key != '\x03' && key != '\x04';
}

TerminalSize OutputTerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

}  // namespace quorix::tools
