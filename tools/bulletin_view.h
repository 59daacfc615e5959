// A bulletin as a caller's 80-column terminal shows it: the host's colour
// codes ("@1F@"), "@CLS@" and "@PAUSE@" interpreted, code page 437 shown as
// its glyphs. Rendered for a VT/ANSI terminal or as a standalone HTML page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/text_cell.h"

namespace quorix::tools {

inline constexpr int kCallerColumns = 80;
inline constexpr std::string_view kPausePrompt = "-- Press any key to continue --";

// A stretch of screen output: it starts on a cleared screen or after a pause.
struct ScreenBlock {
  bool starts_cleared = false;
  bool ends_with_pause = false;
  bool continues_row = false;  // its first row is the one a pause interrupted
  std::vector<std::vector<Cell>> rows;  // the last row is the cursor's, maybe empty
};

// Interprets the bulletin's bytes. With `honour_pauses` off, "@PAUSE@" is
// ignored. A form feed clears the screen like "@CLS@"; a Ctrl-Z ends the
// text; other control bytes show as their code page 437 glyphs, so nothing
// in a bulletin can send commands to the terminal.
std::vector<ScreenBlock> InterpretBulletin(std::string_view bulletin, bool honour_pauses);

struct AnsiOptions {
  bool clear_screens = false;  // send a clear-screen sequence for "@CLS@"
};

// One text per block, each ending with the pause prompt where the block did.
std::vector<std::string> RenderAnsi(const std::vector<ScreenBlock>& blocks, const AnsiOptions& options);

// A standalone page in a monospace font with the 16 DOS colours.
std::string RenderHtml(const std::vector<ScreenBlock>& blocks, std::string_view title);

// The colours of an attribute on a caller's terminal: bit 7 is a bright
// background there, never blinking.
CellColours CallerColours(std::uint8_t attribute);

}  // namespace quorix::tools
