// The bulletin viewer's display-code parser and both renderings. Whatever a
// bulletin holds, the terminal text is valid UTF-8 whose only escape
// sequences are the viewer's own, and the page's only markup is its own.
//
// Input: a flags byte (bit 0 honour pauses, bit 1 clear screens), then the
// bulletin.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tools/bulletin_view.h"

namespace {

using namespace quorix::tools;

bool ValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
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
bool OnlyOwnEscapes(std::string_view text) {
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

// Between the page's first screen and its end, every "<" opens one of the
// page's own tags and no ">" stands outside one.
bool OnlyOwnMarkup(std::string_view page) {
  constexpr std::string_view kScreenStart = "<pre class=\"screen\">";
  constexpr std::string_view kPageEnd = "</pre>\n</body>\n</html>\n";
  const std::size_t start = page.find(kScreenStart);
  if (start == std::string_view::npos || page.size() < kPageEnd.size() ||
      page.substr(page.size() - kPageEnd.size()) != kPageEnd) {
    return false;
  }
  std::string_view body = page.substr(start + kScreenStart.size());
  body.remove_suffix(kPageEnd.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '>') return false;
    if (body[i] != '<') continue;
    const std::string_view rest = body.substr(i);
    if (rest.starts_with("</span>")) {
      i += 6;
    } else if (rest.starts_with("</pre>\n<pre class=\"screen\">")) {
      i += 26;
    } else if (rest.starts_with("<span class=\"")) {
      const std::size_t close = rest.find("\">");
      if (close == std::string_view::npos) return false;
      for (char c : rest.substr(13, close - 13)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')) return false;
      }
      i += close + 1;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorix::fuzzing::InputSlicer input(data, size);
  const std::uint8_t flags = input.U8();
  const std::string_view bulletin = quorix::fuzzing::AsText(input.Rest());

  const auto blocks = InterpretBulletin(bulletin, (flags & 1) != 0);
  FUZZ_CHECK(!blocks.empty());
  for (const ScreenBlock& block : blocks) {
    for (const auto& row : block.rows) FUZZ_CHECK(row.size() <= static_cast<std::size_t>(kCallerColumns));
  }
  for (const std::string& text : RenderAnsi(blocks, AnsiOptions{.clear_screens = (flags & 2) != 0})) {
    FUZZ_CHECK(ValidUtf8(text));
    FUZZ_CHECK(OnlyOwnEscapes(text));
  }
  const std::string page = RenderHtml(blocks, bulletin.substr(0, 40));
  FUZZ_CHECK(OnlyOwnMarkup(page));
  return 0;
}
