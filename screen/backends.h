// The console's back ends, chosen once at start: a terminal (VT/ANSI
// sequences, code page 437 as UTF-8 glyphs, DOS colours) or a plain log of
// UTF-8 lines without escape sequences (cron, a pipe, a file).
#pragma once

#include <cstdio>
#include <memory>

#include "screen/console.h"

namespace quorix {

// Draws the screen on a VT/ANSI terminal. Leaves the terminal sane (cursor
// visible, attributes reset) when it finishes or is destroyed.
std::unique_ptr<ConsoleBackend> MakeTerminalBackend(std::FILE* out);

// Writes the lines the program writes in its windows, progress events, the
// usage screen and the closing line, one per line, as UTF-8.
std::unique_ptr<ConsoleBackend> MakePlainLogBackend(std::FILE* out);

// The terminal back end when `out` is a terminal, the plain log otherwise.
std::unique_ptr<ConsoleBackend> MakeBackendFor(std::FILE* out);

// Puts the terminal's cursor and attributes back; safe to call from a signal
// handler and more than once.
void RestoreTerminalState();

}  // namespace quorix
