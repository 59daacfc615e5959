// The bulletin viewer's display-code parser and its renderings. Whatever a
// bulletin holds, the terminal text is valid UTF-8 whose only escape
// sequences are the viewer's own, the ANSI art file obeys no control byte of
// the bulletin, and the page's markup does not depend on the bulletin's text.
//
// Input: a flags byte (bit 0 honour pauses, bit 1 clear screens), then the
// bulletin.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/bulletin_html.h"
#include "tools/bulletin_view.h"

namespace {

using namespace quorix::tools;

FUZZ_NOT_TRACED bool ValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Most of the text is plain ASCII: eight bytes at a time.
    std::uint64_t eight = 0;
    if (i + 8 <= text.size() && (std::memcpy(&eight, text.data() + i, 8), (eight & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Control bytes other than the line feed appear only as the start of a
// "ESC [ digits ; ... letter" sequence.
FUZZ_NOT_TRACED bool OnlyOwnEscapes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c >= 0x20) continue;
    if (c != 0x1B || i + 1 >= text.size() || text[i + 1] != '[') return false;
    std::size_t k = i + 2;
    while (k < text.size() && ((text[k] >= '0' && text[k] <= '9') || text[k] == ';')) ++k;
    if (k >= text.size() || (text[k] != 'm' && text[k] != 'H' && text[k] != 'J')) return false;
    i = k;
  }
  return true;
}

// The bulletin's glyphs that mean something to a browser, made harmless: a
// page escapes them, so its markup is the same either way.
bool MarkupGlyph(std::uint8_t character) {
  return character == '<' || character == '>' || character == '&' || character == '"' || character == '\'';
}

// Whether any cell holds one: only then can the page's markup differ.
FUZZ_NOT_TRACED bool HasMarkupGlyphs(const std::vector<ScreenBlock>& blocks) {
  for (const ScreenBlock& block : blocks) {
    for (const auto& row : block.rows) {
      for (const quorix::Cell& cell : row) {
        if (MarkupGlyph(cell.character)) return true;
      }
    }
  }
  return false;
}

std::vector<ScreenBlock> WithoutMarkupGlyphs(std::vector<ScreenBlock> blocks) {
  for (ScreenBlock& block : blocks) {
    for (auto& row : block.rows) {
      for (quorix::Cell& cell : row) {
        if (MarkupGlyph(cell.character)) cell.character = 'x';
      }
    }
  }
  return blocks;
}

// How often each of the glyphs '<', '>' and '"' stands in the page outside
// its style sheet, which follows the page's first "<style>" line.
FUZZ_NOT_TRACED std::array<std::size_t, 3> MarkupCounts(std::string_view page) {
  const std::size_t sheet = page.find("<style>\n");
  FUZZ_CHECK(sheet != std::string_view::npos);
  const std::size_t after = sheet + 8 + HtmlStyleSheet().size();
  std::array<std::size_t, 3> counts{};
  for (const std::string_view part : {page.substr(0, sheet), page.substr(after)}) {
    for (const char byte : part) {
      counts[0] += byte == '<' ? 1 : 0;
      counts[1] += byte == '>' ? 1 : 0;
      counts[2] += byte == '"' ? 1 : 0;
    }
  }
  return counts;
}

// The control bytes of an art file's text: the renderer's own escapes and line ends only.
FUZZ_NOT_TRACED bool OnlyArtControls(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\x1B' && c != '\r' && c != '\n') return false;
  }
  return true;
}

std::string Page(const std::vector<ScreenBlock>& blocks) {
  const std::string title = BulletinTitle(blocks);
  return RenderHtmlPage(blocks, HtmlPageOptions{.title = title, .index_link = "index.html"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorix::fuzzing::InputSlicer input(data, size);
  const std::uint8_t flags = input.U8();
  const std::string_view bulletin = quorix::fuzzing::AsText(input.Rest());

  const std::vector<ScreenBlock> blocks = InterpretBulletin(bulletin, (flags & 1) != 0);
  FUZZ_CHECK(!blocks.empty());
  for (const ScreenBlock& block : blocks) {
    for (const auto& row : block.rows) FUZZ_CHECK(row.size() <= static_cast<std::size_t>(kCallerColumns));
  }
  for (const std::string& text : RenderAnsi(blocks, AnsiOptions{.clear_screens = (flags & 2) != 0})) {
    FUZZ_CHECK(ValidUtf8(text));
    FUZZ_CHECK(OnlyOwnEscapes(text));
  }
  // Control bytes in the art file are the renderer's own escapes and line ends only.
  // The art file is made from the bulletin with its pauses not honoured: the blocks above, when they were read so.
  const bool with_pauses = (flags & 1) != 0;
  const std::string art =
      RenderAnsiArt(with_pauses ? InterpretBulletin(bulletin, false) : blocks, AnsiArtInfo{.title = "FUZZ", .date = "19960306"});
  const std::size_t record = art.find('\x1A');  // the end of the text, before the record
  FUZZ_CHECK(record != std::string::npos);
  FUZZ_CHECK(OnlyArtControls(std::string_view(art).substr(0, record)));

  const std::string page = Page(blocks);
  FUZZ_CHECK(ValidUtf8(page));
  // Without a glyph that means something to a browser the page is its own
  // harmless form; with one, the markup must not change when it goes. The
  // style sheet is the same in every page: the rest is counted.
  if (HasMarkupGlyphs(blocks)) {
    const std::string plain = Page(WithoutMarkupGlyphs(blocks));
    FUZZ_CHECK(MarkupCounts(page) == MarkupCounts(plain));
  }
  return 0;
}
