/*
 * Converts between code page 437 bytes and UTF-8 through one table indexed by byte. Going out,
 * each byte becomes a code point that AppendUtf8 encodes. Coming back, the UTF-8 is decoded by
 * hand and looked up in a map inverted from the same table; the first character that fails
 * discards the whole result.
 */
#include "text/cp437.h"

#include <array>
#include <unordered_map>

namespace quorix {

namespace {

constexpr std::array<char32_t, 256> kGlyphs = {
#include "text/cp437_table.inc"
};

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) { return kGlyphs[byte]; }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 takes this form: 0xC0 | 3 gives 0xC3, then 0x80 | 0x29 gives 0xA9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::optional<std::string> Utf8ToCp437(std::string_view utf8) {
  static const std::unordered_map<char32_t, std::uint8_t> reverse = [] {
    std::unordered_map<char32_t, std::uint8_t> map;
    // Counting down lets the lowest byte win if two bytes share a glyph.
    for (int b = 255; b >= 0; --b) map[kGlyphs[b]] = static_cast<std::uint8_t>(b);
    // Runs second so that these code points override any glyph entry: U+000A gives byte 0x0A.
    for (int b = 0; b < 0x80; ++b) map[static_cast<char32_t>(b)] = static_cast<std::uint8_t>(b);
    return map;
  }();
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    // A stray continuation byte has extra -1; a lead byte 0xC3 at the last index needs i + 1,
    // which is past the end.
    if (extra < 0 || i + extra >= utf8.size()) return std::nullopt;
    char32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    i += 1 + extra;
    const auto found = reverse.find(c);
    if (found == reverse.end()) return std::nullopt;
    out.push_back(static_cast<char>(found->second));
  }
  return out;
}

}  // namespace quorix
