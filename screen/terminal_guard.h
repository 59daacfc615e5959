// The platform's side of keeping a terminal sane: when the program is stopped
// while it draws (Ctrl-C, a closed window), the cursor is shown again and the
// colours are reset before it ends.
#pragma once

#include <cstdio>

namespace quorix {

// Resets the attributes and shows the cursor.
inline constexpr char kTerminalSaneSequence[] = "\x1b[0m\x1b[?25h";

// From now on an interrupt restores the terminal that `out` writes to.
void WatchTerminal(std::FILE* out);
void UnwatchTerminal();

}  // namespace quorix
