// A bulletin as a web page that looks like the caller's DOS text screen: cells
// of a fixed size in pixels, so rows meet without seams and a coloured
// background fills its cell exactly; the box-drawing and block glyphs of code
// page 437 drawn as strokes that span the whole cell, so frames join across
// rows and columns whatever font the browser has. The page is self-contained:
// no script, no outside resource, and a content security policy that allows
// neither.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"
#include "tools/bulletin_view.h"

namespace quorix::tools {

// The cell and page geometry, in CSS pixels.
inline constexpr int kHtmlCellWidth = 9;
inline constexpr int kHtmlCellHeight = 18;
inline constexpr int kHtmlPageMargin = 16;  // around the screens, body to screen
// A screen has a black border of one cell around its text, as a monitor's.
inline constexpr int kHtmlTextLeft = kHtmlPageMargin + kHtmlCellWidth;
inline constexpr int kHtmlTextTop = kHtmlPageMargin + kHtmlCellHeight;

struct HtmlPageOptions {
  std::string_view title = {};       // UTF-8, shown as the page's title
  std::string_view index_link = {};  // a link back to the site's index above the screen; none when empty
  std::string_view navigation = {};  // HTML put above and below the screens as it is (a site's page links)
};

// The page's head up to and with <body>: the charset, the viewport, the
// content security policy (no script, no outside resource), the title and
// the style sheet.
std::string HtmlPageHead(std::string_view title);

// The page: one screen per block that starts on a cleared screen (a page
// break when printed), the pause prompt where a block ends with one.
std::string RenderHtmlPage(const std::vector<ScreenBlock>& blocks, const HtmlPageOptions& options);

// The same page handed to `sink` piece by piece, so a bulletin of a hundred
// megabytes (a busy BBS's file list) is never held as a page in memory; the
// first failed piece ends the page with its error.
using HtmlSink = std::function<Status(std::string_view piece)>;
Status RenderHtmlPage(const std::vector<ScreenBlock>& blocks, const HtmlPageOptions& options, const HtmlSink& sink);

// A filled rectangle of a cell, [x0, x1) x [y0, y1) in pixels from its top left.
struct Stroke {
  int x0, y0, x1, y1;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// The rectangles that paint a drawn glyph: the box-drawing glyphs B3h-DAh
// and the blocks DBh-DFh; none for any other glyph (the shades B0h-B2h are
// tints of the whole cell).
std::vector<Stroke> DrawnGlyphStrokes(std::uint8_t glyph);

// The style sheet every page and the index share.
const std::string& HtmlStyleSheet();

}  // namespace quorix::tools
