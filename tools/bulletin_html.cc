#include "tools/bulletin_html.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "text/cp437.h"
#include "text/text.h"

namespace quorix::tools {

namespace {

// The lines that leave a box-drawing glyph's cell: 0 none, 1 single, 2 double.
struct Arms {
  int up = 0;
  int down = 0;
  int left = 0;
  int right = 0;
};

// Box-drawing glyphs B3h to DAh in code page order.
constexpr std::array<Arms, 0xDA - 0xB3 + 1> kBoxArms = {{
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0},  // B3-B8
    {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},  // B9-BE
    {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1},  // BF-C4
    {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},  // C5-CA
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},  // CB-D0
    {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},  // D1-D6
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},                              // D7-DA
}};

// Where the lines run in a 9 x 18 cell, as on the VGA text screen: a single
// vertical line in columns 3-4, a double one in 1-2 and 5-6; a single
// horizontal line in rows 8-9, a double one in 6-7 and 10-11.
constexpr int kSingleX = 3, kDoubleLeftX = 1, kDoubleRightX = 5, kLineWidth = 2;
constexpr int kSingleY = 8, kDoubleTopY = 6, kDoubleBottomY = 10, kLineHeight = 2;
static_assert(kHtmlCellWidth == 9 && kHtmlCellHeight == 18, "the strokes are laid out for a 9 x 18 cell");

// Each arm is one line or two, running from the cell's edge to where it meets
// the lines across it: a single line meets a single one in its middle; lines
// meeting a double line end at its near or far side depending on whether they
// turn a corner or cross; the two lines of a double arm that meets a double
// one end at the inner or outer line, which gives the corners their shape.
std::vector<Stroke> StrokesOf(const Arms& arms) {
  std::vector<Stroke> strokes;
  const int across_v = std::max(arms.left, arms.right);
  const int across_h = std::max(arms.up, arms.down);
  const bool both_h = arms.left > 0 && arms.right > 0;
  const bool both_v = arms.up > 0 && arms.down > 0;

  // Vertical arms: the lines at x, with the side (left or right) each is on.
  struct VerticalLine {
    int x;
    bool on_left;
  };
  auto vertical_lines = [](int weight) {
    if (weight == 1) return std::vector<VerticalLine>{{kSingleX, false}};
    return std::vector<VerticalLine>{{kDoubleLeftX, true}, {kDoubleRightX, false}};
  };
  if (arms.up > 0) {
    for (const VerticalLine& line : vertical_lines(arms.up)) {
      int end = kSingleY + kLineHeight;
      if (across_v == 2 && arms.up == 1 && arms.down == 0) end = both_h ? kDoubleTopY + kLineHeight : kDoubleBottomY + kLineHeight;
      if (across_v == 2 && arms.up == 2) {
        const bool side_has_arm = line.on_left ? arms.left > 0 : arms.right > 0;
        end = side_has_arm ? kDoubleTopY + kLineHeight : kDoubleBottomY + kLineHeight;
      }
      strokes.push_back({line.x, 0, line.x + kLineWidth, end});
    }
  }
  if (arms.down > 0) {
    for (const VerticalLine& line : vertical_lines(arms.down)) {
      int start = kSingleY;
      if (across_v == 2 && arms.down == 1 && arms.up == 0) start = both_h ? kDoubleBottomY : kDoubleTopY;
      if (across_v == 2 && arms.down == 2) {
        const bool side_has_arm = line.on_left ? arms.left > 0 : arms.right > 0;
        start = side_has_arm ? kDoubleBottomY : kDoubleTopY;
      }
      strokes.push_back({line.x, start, line.x + kLineWidth, kHtmlCellHeight});
    }
  }

  struct HorizontalLine {
    int y;
    bool on_top;
  };
  auto horizontal_lines = [](int weight) {
    if (weight == 1) return std::vector<HorizontalLine>{{kSingleY, false}};
    return std::vector<HorizontalLine>{{kDoubleTopY, true}, {kDoubleBottomY, false}};
  };
  if (arms.left > 0) {
    for (const HorizontalLine& line : horizontal_lines(arms.left)) {
      int end = kSingleX + kLineWidth;
      if (across_h == 2 && arms.left == 1 && arms.right == 0) end = both_v ? kDoubleLeftX + kLineWidth : kDoubleRightX + kLineWidth;
      if (across_h == 2 && arms.left == 2) {
        const bool side_has_arm = line.on_top ? arms.up > 0 : arms.down > 0;
        end = side_has_arm ? kDoubleLeftX + kLineWidth : kDoubleRightX + kLineWidth;
      }
      strokes.push_back({0, line.y, end, line.y + kLineHeight});
    }
  }
  if (arms.right > 0) {
    for (const HorizontalLine& line : horizontal_lines(arms.right)) {
      int start = kSingleX;
      if (across_h == 2 && arms.right == 1 && arms.left == 0) start = both_v ? kDoubleRightX : kDoubleLeftX;
      if (across_h == 2 && arms.right == 2) {
        const bool side_has_arm = line.on_top ? arms.up > 0 : arms.down > 0;
        start = side_has_arm ? kDoubleRightX : kDoubleLeftX;
      }
      strokes.push_back({start, line.y, kHtmlCellWidth, line.y + kLineHeight});
    }
  }
  return strokes;
}

// The block glyphs: full, lower half, left half, right half, upper half.
std::vector<Stroke> BlockOf(std::uint8_t glyph) {
  constexpr int w = kHtmlCellWidth, h = kHtmlCellHeight;
  switch (glyph) {
    case 0xDB: return {{0, 0, w, h}};
    case 0xDC: return {{0, h / 2, w, h}};
    case 0xDD: return {{0, 0, 4, h}};
    case 0xDE: return {{4, 0, w, h}};
    case 0xDF: return {{0, 0, w, h / 2}};
    default: return {};
  }
}

bool IsDrawnGlyph(std::uint8_t glyph) { return glyph >= 0xB0 && glyph <= 0xDF; }

std::string DrawnGlyphRule(std::uint8_t glyph) {
  constexpr const char* kHex = "0123456789ABCDEF";
  std::string rule = std::string(".x") + kHex[glyph >> 4] + kHex[glyph & 0x0F] + " { ";
  if (glyph <= 0xB2) {
    // The shades as the foreground over the background at a quarter, half and three quarters.
    const std::string mix =
        "color-mix(in srgb, currentColor " + std::to_string(25 * (glyph - 0xAF)) + "%, transparent)";
    return rule + "background-image: linear-gradient(" + mix + ", " + mix + "); }\n";
  }
  const std::vector<Stroke> strokes = DrawnGlyphStrokes(glyph);
  std::string images, sizes, positions;
  for (const Stroke& stroke : strokes) {
    const std::string separator = images.empty() ? "" : ", ";
    images += separator + "linear-gradient(currentColor, currentColor)";
    sizes += separator + std::to_string(stroke.x1 - stroke.x0) + "px " + std::to_string(stroke.y1 - stroke.y0) + "px";
    positions += separator + std::to_string(stroke.x0) + "px " + std::to_string(stroke.y0) + "px";
  }
  return rule + "background-image: " + images + "; background-size: " + sizes + "; background-position: " +
         positions + "; }\n";
}

std::string Px(int pixels) { return std::to_string(pixels) + "px"; }

// One cell's glyph. Printable ASCII is text; other glyphs sit in a box of
// exactly one cell, so a glyph that the font lacks and another font supplies
// keeps the columns; the drawn glyphs stay in the text (for copying and
// searching) but are painted by their strokes.
std::string CellText(std::uint8_t character) {
  std::string out;
  const char32_t glyph = Cp437ToUnicode(character);
  if (glyph >= 0x20 && glyph < 0x7F) {
    const char ascii = static_cast<char>(glyph);
    AppendHtmlEscaped(out, std::string_view(&ascii, 1));
    return out;
  }
  if (IsDrawnGlyph(character)) {
    constexpr const char* kHex = "0123456789ABCDEF";
    out += std::string("<i class=\"x") + kHex[character >> 4] + kHex[character & 0x0F] + "\">";
  } else {
    out += "<i>";
  }
  AppendUtf8(out, glyph);
  out += "</i>";
  return out;
}

// The run of cells of one attribute opens with its colours' classes.
std::string SpanStart(std::uint8_t attribute) {
  const CellColours colours = CallerColours(attribute);
  return "<span class=\"f" + std::to_string(colours.foreground) + " b" + std::to_string(colours.background) + "\">";
}

// Every glyph's text and every attribute's span, made once: a page is
// written cell by cell from these.
struct CellTables {
  std::array<std::string, 256> cell;
  std::array<std::string, 256> span;
  CellTables() {
    for (int byte = 0; byte < 256; ++byte) {
      cell[static_cast<std::size_t>(byte)] = CellText(static_cast<std::uint8_t>(byte));
      span[static_cast<std::size_t>(byte)] = SpanStart(static_cast<std::uint8_t>(byte));
    }
  }
};

const CellTables& Tables() {
  static const CellTables tables;
  return tables;
}

void AppendRow(std::string& out, const std::vector<Cell>& row, const CellTables& tables) {
  out += "<div class=\"r\">";
  const std::size_t count = row.size();
  for (std::size_t at = 0; at < count;) {
    const std::uint8_t attribute = row[at].attribute;
    out += tables.span[attribute];
    for (; at < count && row[at].attribute == attribute; ++at) out += tables.cell[row[at].character];
    out += "</span>";
  }
  out += "</div>\n";
}

}  // namespace

std::vector<Stroke> DrawnGlyphStrokes(std::uint8_t glyph) {
  if (glyph >= 0xB3 && glyph <= 0xDA) return StrokesOf(kBoxArms[glyph - 0xB3]);
  return BlockOf(glyph);
}

namespace {

std::string MakeHtmlStyleSheet() {
  std::string css =
      "body { margin: 0; padding: " + Px(kHtmlPageMargin) + "; background: #202020; color: #AAAAAA;"
      " font: 15px 'DejaVu Sans Mono', 'Liberation Mono', Consolas, 'Courier New', monospace; }\n"
      "a { color: #55FFFF; }\n"
      ".nav { margin: 0 0 " + Px(kHtmlPageMargin) + "; }\n"
      ".screen { width: " + Px(80 * kHtmlCellWidth) + "; padding: " + Px(kHtmlCellHeight) + " " +
      Px(kHtmlCellWidth) + "; margin: 0 0 " + Px(kHtmlPageMargin) + "; background: #000000;"
      " break-before: page; }\n"
      ".screen:first-of-type { break-before: auto; }\n"
      // A row is exactly one cell high; every glyph advances exactly one cell.
      ".r { height: " + Px(kHtmlCellHeight) + "; line-height: " + Px(kHtmlCellHeight) +
      "; white-space: pre; overflow: hidden; letter-spacing: calc(" + Px(kHtmlCellWidth) + " - 1ch); }\n"
      ".r span { display: inline-block; height: " + Px(kHtmlCellHeight) + "; vertical-align: top; }\n"
      ".r i { display: inline-block; width: " + Px(kHtmlCellWidth) + "; height: " + Px(kHtmlCellHeight) +
      "; vertical-align: top; font-style: normal; letter-spacing: 0; text-align: center; overflow: hidden; }\n"
      ".r i[class] { -webkit-text-fill-color: transparent; background-repeat: no-repeat; }\n"
      ".pause { background-color: #AAAAAA; color: #000000; }\n"
      "table.bulletins { border-collapse: collapse; background: #000000; }\n"
      "table.bulletins th, table.bulletins td { padding: 2px 9px; text-align: left; }\n"
      "table.bulletins .size { text-align: right; }\n"
      "table.bulletins td:first-child, table.bulletins .size, table.bulletins .time { white-space: nowrap; }\n"
      "h1 { color: #FFFFFF; font-size: 20px; }\n"
      "h2 { color: #FFFFFF; font-size: 17px; }\n"
      "table.data { border-collapse: collapse; background: #000000; margin: 0 0 " + Px(kHtmlPageMargin) + "; }\n"
      "table.data th, table.data td { padding: 2px 9px; text-align: left; vertical-align: top;"
      " overflow-wrap: anywhere; }\n"
      "table.data .n { text-align: right; }\n"
      "figure.chart { margin: 0 0 " + Px(kHtmlPageMargin) + "; max-width: 100%; }\n"
      "figure.chart svg { max-width: 100%; height: auto; display: block; }\n"
      "figure.chart text { fill: #AAAAAA; font-size: 11px; }\n"
      ".figures { display: flex; flex-wrap: wrap; gap: 8px 24px; }\n"
      ".pages { overflow-wrap: anywhere; }\n"
      // A phone: the screens scaled to the width instead of cut off.
      "@media (max-width: 785px) { body { padding: 4px; } .screen { margin: 0 0 4px; } }\n";
  // A screen with its border is 738 pixels wide: each step scales it to fit
  // a window of up to that many pixels more (the body's padding of 4 each side).
  for (int percent = 95; percent >= 25; percent -= 5) {
    const int fits = (738 * (percent + 5) + 99) / 100 + 8 - 1;
    css += "@media (max-width: " + std::to_string(fits) + "px) { .screen { zoom: " + std::to_string(percent) +
           "%; } }\n";
  }
  for (int colour = 0; colour < 16; ++colour) {
    css += ".f" + std::to_string(colour) + " { color: " + std::string(DosColourHex(colour)) + "; }\n";
    css += ".b" + std::to_string(colour) + " { background-color: " + std::string(DosColourHex(colour)) + "; }\n";
  }
  for (int glyph = 0xB0; glyph <= 0xDF; ++glyph) css += DrawnGlyphRule(static_cast<std::uint8_t>(glyph));
  return css;
}

}  // namespace

namespace {

// The head appended to `out`, the style sheet copied once.
void AppendHtmlPageHead(std::string& out, std::string_view title) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>";
  AppendHtmlEscaped(out, title);
  out += "</title>\n<style>\n";
  out += HtmlStyleSheet();
  out += "</style>\n</head>\n<body>\n";
}

}  // namespace

std::string HtmlPageHead(std::string_view title) {
  std::string out;
  AppendHtmlPageHead(out, title);
  return out;
}

// The same for every page: made once.
const std::string& HtmlStyleSheet() {
  static const std::string sheet = MakeHtmlStyleSheet();
  return sheet;
}

Status RenderHtmlPage(const std::vector<ScreenBlock>& blocks, const HtmlPageOptions& options, const HtmlSink& sink) {
  constexpr std::size_t kPiece = 1 << 16;
  const CellTables& tables = Tables();
  std::string out;
  // Room for a piece beside the head, taken once.
  out.reserve(kPiece + 8192 + HtmlStyleSheet().size());
  AppendHtmlPageHead(out, options.title);
  out += options.navigation;
  if (!options.index_link.empty()) {
    out += "<p class=\"nav\"><a href=\"";
    AppendHtmlEscaped(out, options.index_link);
    out += "\">All bulletins</a></p>\n";
  }
  out += "<div class=\"screen\">\n";
  bool screen_used = false;
  for (const ScreenBlock& block : blocks) {
    if (block.starts_cleared && screen_used) out += "</div>\n<div class=\"screen\">\n";
    const RowRange shown = ShownRows(block);
    screen_used = screen_used || shown.end > shown.first || block.ends_with_pause;
    for (std::size_t r = shown.first; r < shown.end; ++r) {
      AppendRow(out, block.rows[r], tables);
      if (out.size() >= kPiece) {
        QX_TRY(sink(out));
        out.clear();
      }
    }
    if (block.ends_with_pause) {
      out += "<div class=\"r\"><span class=\"pause\">" + std::string(kPausePrompt) + "</span></div>\n";
    }
  }
  out += "</div>\n";
  out += options.navigation;
  out += "</body>\n</html>\n";
  return sink(out);
}

std::string RenderHtmlPage(const std::vector<ScreenBlock>& blocks, const HtmlPageOptions& options) {
  std::string page;
  (void)RenderHtmlPage(blocks, options, [&page](std::string_view piece) {
    page += piece;
    return Status::Ok();
  });
  return page;
}

}  // namespace quorix::tools
