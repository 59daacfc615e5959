// The console's back ends, chosen once at start: a terminal (VT/ANSI
// sequences, code page 437 as UTF-8 glyphs, DOS colours), on Windows also the
// console's own screen buffer, or a plain log of UTF-8 lines without escape
// sequences (cron, a scheduled task, a pipe, a file).
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>

#include "screen/console.h"
#include "screen/run_log.h"

namespace quorix {

// Where a terminal back end sends its text: UTF-8 glyphs and VT sequences.
class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  virtual Status Put(std::string_view utf8) = 0;
  virtual Status Flush() = 0;
};

// Draws the screen on a VT/ANSI terminal. Leaves the terminal sane (cursor
// visible, attributes reset) when it finishes or is destroyed.
std::unique_ptr<ConsoleBackend> MakeTerminalBackend(std::unique_ptr<TerminalOutput> out);
std::unique_ptr<ConsoleBackend> MakeTerminalBackend(std::FILE* out);

// Writes text shown before the window would be drawn (the usage screen) as
// UTF-8 lines; with the trace also the lines the program writes in its
// windows, the progress events and the closing line. The run's concise lines
// come from the RunLog.
std::unique_ptr<ConsoleBackend> MakePlainLogBackend(std::FILE* out, LogDetail detail = LogDetail::kTrace);

// Paces the drawing of a changing screen: a back end draws at most once every
// 40 ms while cells change, and draws the final state when the run finishes.
class DrawPacing {
 public:
  bool Due() const { return std::chrono::steady_clock::now() - last_draw_ >= std::chrono::milliseconds(40); }
  void Drawn() { last_draw_ = std::chrono::steady_clock::now(); }

 private:
  std::chrono::steady_clock::time_point last_draw_{};
};

class HeldEffects;

// The back end with its calls held in `held` behind bulletins still being
// flushed (files/held_effects.h), so that the screen and the log show the
// run in the order of what it wrote.
std::unique_ptr<ConsoleBackend> HoldBehindFlushes(std::unique_ptr<ConsoleBackend> backend, HeldEffects& held);

// The smallest terminal that shows the whole window.
inline constexpr int kWindowColumns = kScreenColumns;
inline constexpr int kWindowRows = kScreenRows;

struct ConsoleOutput {
  std::unique_ptr<ConsoleBackend> backend;
  bool window = false;  // the terminal shows the window; there is no plain log
};

// The platform's side, chosen by the build (posix_console.cc, win32_console.cc):

// The terminal back end (on Windows the console) when `out` is a terminal of
// at least 80 x 25 (or one that does not tell its size), the plain log otherwise.
ConsoleOutput ChooseConsoleOutput(std::FILE* out, LogDetail detail);

// Puts the terminal's cursor and attributes back; safe to call from a signal
// handler and more than once.
void RestoreTerminalState();

// Readies the standard streams before anything is written: a closed pipe on
// standard output is a failed write (error 160), not the end of the process,
// and the bytes written are the same on every platform (no newline translation).
void PrepareStandardStreams();

}  // namespace quorix
