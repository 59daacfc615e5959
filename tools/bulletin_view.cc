/*
 * Plays a bulletin's bytes through a small terminal model that fills screen blocks with glyph and
 * attribute cells, then turns the blocks into escape-coded text, an ANSI art file or a title.
 * InterpretBulletin comes first; RenderAnsi, RenderAnsiArt and BulletinTitle take its finished
 * blocks and ask ShownRows which rows count, so the three agree on that. PagesForTerminal stands
 * apart: it works on plain text and returns views into it.
 */
#include "tools/bulletin_view.h"

#include <algorithm>

#include "text/cp437.h"
#include "text/text.h"

namespace quorix::tools {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// blocks_ holds at least one block from construction on, and each block at least one row, so Row()
// and back() need no check. Finish moves the blocks out, which ends the object's use. The column
// and attribute live outside the blocks because both can outlast one.
class Terminal {
 public:
  explicit Terminal(bool honour_pauses) : honour_pauses_(honour_pauses) { blocks_.push_back(NewBlock(false)); }

  void Feed(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      // An '@' that starts no known code falls through to the switch and is drawn as an ordinary
      // character.
      if (c == '@') {
        const std::size_t used = Code(text.substr(i));
        if (used > 0) {
          // The loop's own ++i adds the last step: "@1F@" uses 4 characters, so i moves 3 here and
          // 1 there.
          i += used - 1;
          continue;
        }
      }
      switch (c) {
        case '\r': column_ = 0; break;
        case '\n': NewRow(); break;
        case '\f': ClearScreen(); break;
        // Puts at least one blank: from column 8 the tab runs to 16. From column 80 the first
        // blank wraps, and the tab ends at column 8 of the new row.
        case '\t': do Put(' '); while (column_ % 8 != 0); break;
        case '\x1A': return;
        default: Put(static_cast<std::uint8_t>(c));
      }
    }
  }

  std::vector<ScreenBlock> Finish() { return std::move(blocks_); }

 private:
  static ScreenBlock NewBlock(bool cleared) {
    ScreenBlock block;
    block.starts_cleared = cleared;
    block.rows.emplace_back();
    return block;
  }

  // Length of the display code at the front of text, 0 when there is none.
  std::size_t Code(std::string_view text) {
    // The size test comes first so that text[3] exists. "@1F@" gives 1 * 16 + 15 = 31; lower-case
    // digits work too.
    if (text.size() >= 4 && text[3] == '@' && HexDigit(text[1]) >= 0 && HexDigit(text[2]) >= 0) {
      attribute_ = static_cast<std::uint8_t>(HexDigit(text[1]) * 16 + HexDigit(text[2]));
      return 4;
    }
    if (text.substr(0, 5) == "@CLS@") {
      ClearScreen();
      return 5;
    }
    if (text.substr(0, 7) == "@PAUSE@") {
      // The code is consumed either way, so an ignored pause leaves no "@PAUSE@" text on the
      // screen.
      if (honour_pauses_) Pause();
      return 7;
    }
    return 0;
  }

  std::vector<Cell>& Row() { return blocks_.back().rows.back(); }

  void Put(std::uint8_t glyph) {
    // The wrap waits for the next glyph. A row of exactly 80 glyphs followed by a line feed thus
    // moves down one row, not two.
    if (column_ == kCallerColumns) NewRow();  // the terminal wraps at 80 columns
    std::vector<Cell>& row = Row();
    // The row only grows here, since a carriage return may have put the column back inside it:
    // "ABC\rX" leaves "XBC". After a pause at column 5 the new block's row is empty, and the
    // resize fills columns 0 to 4 with default cells.
    if (static_cast<int>(row.size()) <= column_) row.resize(static_cast<std::size_t>(column_) + 1);
    row[static_cast<std::size_t>(column_)] = Cell{glyph, attribute_};
    ++column_;
  }

  void NewRow() {
    blocks_.back().rows.emplace_back();
    column_ = 0;
  }

  // The attribute stays as it was, so text after the clear keeps the last colour set.
  void ClearScreen() {
    blocks_.push_back(NewBlock(true));
    column_ = 0;
  }

  // Leaves column_ alone, which is what makes the next block go on at the interrupted column.
  void Pause() {
    blocks_.back().ends_with_pause = true;
    // After the key the prompt is erased and output goes on where the cursor was.
    ScreenBlock next = NewBlock(false);
    next.continues_row = true;
    blocks_.push_back(std::move(next));
  }

  bool honour_pauses_;
  std::uint8_t attribute_ = kDefaultAttribute;
  int column_ = 0;
  std::vector<ScreenBlock> blocks_;
};

}  // namespace

// "A\n" makes two rows, the second empty, and gives 0 to 1. The first row is dropped only while
// end is above 0, so first never passes end, and a block with nothing to show gives an empty
// range.
RowRange ShownRows(const ScreenBlock& block) {
  RowRange range{0, block.rows.size()};
  if (range.end > 0 && block.rows.back().empty()) --range.end;
  if (block.continues_row && range.end > 0 && block.rows.front().empty()) range.first = 1;
  return range;
}

std::vector<ScreenBlock> InterpretBulletin(std::string_view bulletin, bool honour_pauses) {
  Terminal terminal(honour_pauses);
  terminal.Feed(bulletin);
  return terminal.Finish();
}

CellColours CallerColours(std::uint8_t attribute) {
  return DecodeAttribute(attribute, AttributeBit7::kBrightBackground);
}

// The views point into text, which must outlive them. With rows = 3 a page takes 2 lines:
// "a\nb\nc\n" becomes "a\nb\n" and "c\n". Empty text gives one empty page.
std::vector<std::string_view> PagesForTerminal(std::string_view text, int rows) {
  std::vector<std::string_view> pages;
  if (rows < 2) {
    pages.push_back(text);
    return pages;
  }
  const auto page_lines = static_cast<std::size_t>(rows - 1);
  std::size_t start = 0;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\n' || ++lines < page_lines) continue;
    // A page ends after its last line feed, unless the text ends there too.
    if (at + 1 == text.size()) break;
    pages.push_back(text.substr(start, at + 1 - start));
    start = at + 1;
    lines = 0;
  }
  pages.push_back(text.substr(start));
  return pages;
}

std::vector<std::string> RenderAnsi(const std::vector<ScreenBlock>& blocks, const AnsiOptions& options) {
  // A bulletin without colours (the file list) is shown as plain text.
  bool plain = true;
  for (const ScreenBlock& block : blocks) {
    for (const auto& row : block.rows) {
      for (const Cell& cell : row) plain = plain && cell.attribute == kDefaultAttribute;
    }
  }
  std::vector<std::string> texts;
  for (const ScreenBlock& block : blocks) {
    std::string out;
    if (block.starts_cleared && options.clear_screens) out += "\x1b[H\x1b[2J";
    const RowRange shown = ShownRows(block);
    for (std::size_t r = shown.first; r < shown.end; ++r) {
      // -1 matches no attribute, so each row's first cell sends its colours again after the reset
      // that ended the row before. In plain text it stays -1 and no reset is sent either.
      int current = -1;
      for (const Cell& cell : block.rows[r]) {
        if (!plain && cell.attribute != current) {
          out += AnsiColourSequence(CallerColours(cell.attribute));
          current = cell.attribute;
        }
        AppendUtf8(out, Cp437ToUnicode(cell.character));
      }
      // Colours stop at the line end so the terminal's own width does not show them.
      if (current >= 0) out += "\x1b[0m";
      out += '\n';
    }
    if (block.ends_with_pause) out += "\x1b[0;7m" + std::string(kPausePrompt) + "\x1b[0m\n";
    texts.push_back(std::move(out));
  }
  return texts;
}

std::string RenderAnsiArt(const std::vector<ScreenBlock>& blocks, const AnsiArtInfo& info) {
  // ANSI.SYS colour numbers run red, green, blue; the DOS ones blue, green, red.
  constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string out = "\x1b[0m";
  // Cells in the default attribute send no sequence until another colour has been used. Unlike in
  // RenderAnsi, the current colour carries over row and block ends.
  std::uint8_t current = kDefaultAttribute;
  bool bright_background = false;
  std::uint16_t rows = 0;
  for (const ScreenBlock& block : blocks) {
    if (block.starts_cleared) out += "\x1b[2J";
    const RowRange shown = ShownRows(block);
    for (std::size_t r = shown.first; r < shown.end; ++r) {
      for (const Cell& cell : block.rows[r]) {
        if (cell.attribute != current) {
          current = cell.attribute;
          // The leading 0 drops bold and blink left from the colour before. Attribute 0x1E gives
          // "0;1;33;44": bright, foreground 6 mapped to 3, background 1 mapped to 4.
          out += "\x1b[0;";
          if (current & 0x08) out += "1;";
          if (current & 0x80) out += "5;";
          out += {'3', kAnsiDigit[current & 0x07], ';', '4', kAnsiDigit[(current >> 4) & 0x07], 'm'};
        }
        bright_background = bright_background || (cell.attribute & 0x80) != 0;
        const bool control = cell.character < 0x20 || cell.character == 0x7F;
        out.push_back(control ? '?' : static_cast<char>(cell.character));
      }
      if (block.rows[r].size() < static_cast<std::size_t>(kCallerColumns)) out += "\r\n";
      // Stops at 65535, the most the record's two-byte row count can hold.
      if (rows < 0xFFFF) ++rows;
    }
  }
  out += "\x1b[0m";
  // Taken before the Ctrl-Z and the record are appended, so the size counts the art alone.
  const std::uint32_t size = static_cast<std::uint32_t>(out.size());

  // Cuts or pads to exactly width bytes, because readers find the record's fields by fixed
  // offsets.
  auto field = [&out](std::string_view text, std::size_t width) {
    const std::string_view kept = text.substr(0, std::min(text.size(), width));
    for (const char c : kept) {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
    }
    out.append(width - kept.size(), ' ');
  };
  auto little_endian = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  out += '\x1A';
  out += "SAUCE00";
  field(info.title, 35);
  field("", 20);  // author
  field("", 20);  // group
  field(info.date, 8);
  little_endian(size, 4);
  out += '\x01';  // character data
  out += '\x01';  // ANSi
  little_endian(kCallerColumns, 2);
  little_endian(rows, 2);
  little_endian(0, 4);
  out += '\0';  // no comment block
  // Flags: iCE colours when a bright background is used; 9-pixel letter
  // spacing, so box-drawing strokes meet across cells.
  out += static_cast<char>((bright_background ? 0x01 : 0x00) | 0x04);
  const std::string_view font = "IBM VGA";
  out += font;
  // Zero bytes fill the font name to 22, where the text fields use blanks; this brings the record
  // to its full 128 bytes.
  out.append(22 - font.size(), '\0');
  return out;
}

namespace {

// Code page 437 keeps its shades, box-drawing strokes and solid blocks in this range.
bool IsFrameGlyph(std::uint8_t character) { return character >= 0xB0 && character <= 0xDF; }

// A row's text as UTF-8, frame glyphs as blanks, runs of blanks as one.
struct RowText {
  std::string text;
  bool framed = false;
};
// A blank is written only ahead of a later glyph, so none leads or trails: a frame stroke, " Top
// 10 " and another stroke give "Top 10" with framed set.
RowText TextOfRow(const std::vector<Cell>& row) {
  RowText result;
  bool blank = true;
  for (const Cell& cell : row) {
    const bool frame = IsFrameGlyph(cell.character);
    result.framed = result.framed || frame;
    if (frame || cell.character == ' ') {
      blank = true;
      continue;
    }
    if (blank && !result.text.empty()) result.text += ' ';
    blank = false;
    AppendUtf8(result.text, Cp437ToUnicode(cell.character));
  }
  return result;
}

// Looks at ASCII only; a row of dashes or of accented letters alone does not count as text.
bool HasLetterOrDigit(std::string_view text) {
  for (const char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  }
  return false;
}

}  // namespace

std::string BulletinTitle(const std::vector<ScreenBlock>& blocks) {
  // The framed bulletins carry their heading in a cell of the frame.
  struct Heading {
    std::string_view marker;
    std::string_view title;
  };
  constexpr Heading kHeadings[] = {
      {"Node Activity Report", "Node Activity Report"},
      {"Top 10 Callers", "Top 10 Callers and Message Writers"},
      {"Top 10 Uploaders", "Top 10 Uploaders and Downloaders"},
      {"This Listing Created On", "File List"},
  };
  std::vector<RowText> rows;
  for (const ScreenBlock& block : blocks) {
    const RowRange shown = ShownRows(block);
    for (std::size_t r = shown.first; r < shown.end; ++r) rows.push_back(TextOfRow(block.rows[r]));
  }
  // The order of kHeadings decides, not the order of the rows: a marker listed earlier wins even
  // when its row comes later.
  for (const Heading& heading : kHeadings) {
    for (const RowText& row : rows) {
      if (row.text.find(heading.marker) != std::string::npos) return std::string(heading.title);
    }
  }
  for (const RowText& row : rows) {
    if (!row.framed && HasLetterOrDigit(row.text) && !row.text.starts_with("Quorix v")) return row.text;
  }
  // Reached when each row with text is framed or is the credit line; here both are accepted.
  for (const RowText& row : rows) {
    if (HasLetterOrDigit(row.text)) return row.text;
  }
  return "";
}

}  // namespace quorix::tools
