#include "tools/bulletin_view.h"

#include "common/cp437.h"
#include "common/text.h"

namespace quorix::tools {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

class Terminal {
 public:
  explicit Terminal(bool honour_pauses) : honour_pauses_(honour_pauses) { blocks_.push_back(NewBlock(false)); }

  void Feed(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '@') {
        const std::size_t used = Code(text.substr(i));
        if (used > 0) {
          i += used - 1;
          continue;
        }
      }
      switch (c) {
        case '\r': column_ = 0; break;
        case '\n': NewRow(); break;
        case '\f': ClearScreen(); break;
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
    if (text.size() >= 4 && text[3] == '@' && HexDigit(text[1]) >= 0 && HexDigit(text[2]) >= 0) {
      attribute_ = static_cast<std::uint8_t>(HexDigit(text[1]) * 16 + HexDigit(text[2]));
      return 4;
    }
    if (text.substr(0, 5) == "@CLS@") {
      ClearScreen();
      return 5;
    }
    if (text.substr(0, 7) == "@PAUSE@") {
      if (honour_pauses_) Pause();
      return 7;
    }
    return 0;
  }

  std::vector<Cell>& Row() { return blocks_.back().rows.back(); }

  void Put(std::uint8_t glyph) {
    if (column_ == kCallerColumns) NewRow();  // the terminal wraps at 80 columns
    std::vector<Cell>& row = Row();
    if (static_cast<int>(row.size()) <= column_) row.resize(static_cast<std::size_t>(column_) + 1);
    row[static_cast<std::size_t>(column_)] = Cell{glyph, attribute_};
    ++column_;
  }

  void NewRow() {
    blocks_.back().rows.emplace_back();
    column_ = 0;
  }

  void ClearScreen() {
    blocks_.push_back(NewBlock(true));
    column_ = 0;
  }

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

// The rows of a block that are shown: the cursor's row only when it holds
// text, and the row a pause interrupted only when text went on in it.
struct RowRange {
  std::size_t first = 0;
  std::size_t end = 0;
};
RowRange ShownRows(const ScreenBlock& block) {
  RowRange range{0, block.rows.size()};
  if (range.end > 0 && block.rows.back().empty()) --range.end;
  if (block.continues_row && range.end > 0 && block.rows.front().empty()) range.first = 1;
  return range;
}

void AppendHtmlText(std::string& out, std::uint8_t character) {
  const char32_t glyph = Cp437ToUnicode(character);
  if (glyph < 0x80) {
    const char ascii = static_cast<char>(glyph);
    AppendHtmlEscaped(out, std::string_view(&ascii, 1));
  } else {
    AppendUtf8(out, glyph);
  }
}

}  // namespace

std::vector<ScreenBlock> InterpretBulletin(std::string_view bulletin, bool honour_pauses) {
  Terminal terminal(honour_pauses);
  terminal.Feed(bulletin);
  return terminal.Finish();
}

CellColours CallerColours(std::uint8_t attribute) {
  return DecodeAttribute(attribute, AttributeBit7::kBrightBackground);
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

std::string RenderHtml(const std::vector<ScreenBlock>& blocks, std::string_view title) {
  std::string out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendHtmlEscaped(out, title);
  out += "</title>\n<style>\n"
         "body { background: #202020; }\n"
         "pre.screen { width: 80ch; background: #000000; color: #AAAAAA; padding: 0.5em;"
         " font-family: 'Perfect DOS VGA 437', 'Consolas', 'DejaVu Sans Mono', monospace;"
         " line-height: 1.2; }\n"
         ".pause { background: #AAAAAA; color: #000000; }\n";
  for (int colour = 0; colour < 16; ++colour) {
    out += ".f" + std::to_string(colour) + " { color: " + std::string(DosColourHex(colour)) + "; }\n";
    out += ".b" + std::to_string(colour) + " { background: " + std::string(DosColourHex(colour)) + "; }\n";
  }
  out += "</style>\n</head>\n<body>\n<pre class=\"screen\">";
  bool screen_used = false;
  for (const ScreenBlock& block : blocks) {
    if (block.starts_cleared && screen_used) out += "</pre>\n<pre class=\"screen\">";
    const RowRange shown = ShownRows(block);
    screen_used = screen_used || shown.end > shown.first || block.ends_with_pause;
    for (std::size_t r = shown.first; r < shown.end; ++r) {
      int current = -1;
      for (const Cell& cell : block.rows[r]) {
        if (cell.attribute != current) {
          if (current >= 0) out += "</span>";
          const CellColours colours = CallerColours(cell.attribute);
          out += "<span class=\"f" + std::to_string(colours.foreground) + " b" +
                 std::to_string(colours.background) + "\">";
          current = cell.attribute;
        }
        AppendHtmlText(out, cell.character);
      }
      if (current >= 0) out += "</span>";
      out += '\n';
    }
    if (block.ends_with_pause) out += "<span class=\"pause\">" + std::string(kPausePrompt) + "</span>\n";
  }
  out += "</pre>\n</body>\n</html>\n";
  return out;
}

}  // namespace quorix::tools
