// A bulletin as a caller's 80-column terminal shows it: the host's colour
// codes ("@1F@"), "@CLS@" and "@PAUSE@" interpreted, code page 437 shown as
// its glyphs. Rendered for a VT/ANSI terminal or as a standalone HTML page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::tools {

inline constexpr int kCallerColumns = 80;
inline constexpr std::uint8_t kDefaultAttribute = 0x07;
inline constexpr std::string_view kPausePrompt = "-- Press any key to continue --";

struct Cell {
  std::uint8_t glyph = ' ';  // code page 437
  std::uint8_t attribute = kDefaultAttribute;
};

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

// The SGR sequence that sets a DOS colour attribute.
std::string AnsiAttribute(std::uint8_t attribute);

}  // namespace quorix::tools
