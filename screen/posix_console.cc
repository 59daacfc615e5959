// The POSIX side of the screen: a terminal is told by isatty, and signals
// that stop the program leave it sane.
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "screen/backends.h"
#include "screen/terminal_guard.h"

namespace quorix {

namespace {

// The terminal's file descriptor while a terminal back end is active, for the
// signal handler.
volatile std::sig_atomic_t g_terminal_fd = -1;

extern "C" void RestoreTerminalOnSignal(int signal_number) {
  RestoreTerminalState();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Whether the terminal on `fd` is large enough for the window; one that does
// not tell its size is taken to be.
bool TerminalFitsWindow(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return true;
  return size.ws_col >= kWindowColumns && size.ws_row >= kWindowRows;
}

}  // namespace

void WatchTerminal(std::FILE* out) {
  g_terminal_fd = ::fileno(out);
  std::signal(SIGINT, RestoreTerminalOnSignal);
  std::signal(SIGTERM, RestoreTerminalOnSignal);
  std::signal(SIGHUP, RestoreTerminalOnSignal);
}

void UnwatchTerminal() { g_terminal_fd = -1; }

void RestoreTerminalState() {
  const int fd = g_terminal_fd;
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, kTerminalSaneSequence, sizeof kTerminalSaneSequence - 1);
    (void)ignored;
  }
}

ConsoleOutput ChooseConsoleOutput(std::FILE* out, LogDetail detail) {
  const int fd = ::fileno(out);
  if (::isatty(fd) && TerminalFitsWindow(fd)) return ConsoleOutput{MakeTerminalBackend(out), true};
  return ConsoleOutput{MakePlainLogBackend(out, detail), false};
}

void PrepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace quorix
