// A bulletin as a caller's 80-column terminal shows it: the host's colour
// codes ("@1F@"), "@CLS@" and "@PAUSE@" interpreted, code page 437 shown as
// its glyphs. Rendered for a UTF-8 terminal or as an ANSI art file here, as a
// web page in bulletin_html.h.
#pragma once

#include <cstddef>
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

// The rows of a block that are shown: the cursor's row only when it holds
// text, and the row a pause interrupted only when text went on in it.
struct RowRange {
  std::size_t first = 0;
  std::size_t end = 0;
};
RowRange ShownRows(const ScreenBlock& block);

// One text per block, each ending with the pause prompt where the block did.
std::vector<std::string> RenderAnsi(const std::vector<ScreenBlock>& blocks, const AnsiOptions& options);

// A screen's text cut into pages for a terminal of `rows` rows, as a pager
// shows it: each page takes rows - 1 lines, the last row holds the prompt.
// A terminal too small to tell (under 2 rows) gets the text as one page.
std::vector<std::string_view> PagesForTerminal(std::string_view text, int rows);

// What the ANSI art file's trailing description record (SAUCE) says.
struct AnsiArtInfo {
  std::string title;  // code page 437, up to 35 characters kept
  std::string date;   // "YYYYMMDD"
};

// An ANSI art file (.ANS) as DOS terminals and BBS software show it: code page
// 437 bytes, ANSI.SYS colour escapes (bold for a bright foreground, blink for
// a bright background, which the record's iCE colour flag asks viewers to
// show as such), "ESC[2J" for "@CLS@", CR LF after each row but a full
// 80-column one (the cursor wrapped already), then Ctrl-Z and the record.
// Control bytes, which a terminal would obey, become "?". Pauses are not part
// of such a file: give it blocks interpreted without them.
std::string RenderAnsiArt(const std::vector<ScreenBlock>& blocks, const AnsiArtInfo& info);

// A short UTF-8 title for a list of bulletins: the heading of one of quorix's
// own framed bulletins, else the first row outside a frame (the credit line
// aside), else the first row with text; empty when the bulletin has none.
std::string BulletinTitle(const std::vector<ScreenBlock>& blocks);

// The colours of an attribute on a caller's terminal: bit 7 is a bright
// background there, never blinking.
CellColours CallerColours(std::uint8_t attribute);

}  // namespace quorix::tools
