/*
 * Formats numbers and trims, quotes, escapes and compares texts, keeping no state between calls.
 * Both number formatters share one digit buffer and one padding step, and part ways only when the
 * number is too long. Host text is walked from the front, each step taking a whole printable
 * character or replacing a single byte, so the walk always advances.
 */
#include "text/text.h"

#include <algorithm>
#include <vector>

#include <charconv>

#include "text/cp437.h"

namespace quorix {

std::string Repeated(std::uint8_t byte, std::size_t count) { return std::string(count, static_cast<char>(byte)); }

namespace {

// The decimal digits of a number; 20 characters hold any 64-bit value.
struct DecimalText {
  char digits[20];
  std::size_t length = 0;
  explicit DecimalText(std::uint64_t number) {
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    (void)ec;
    length = static_cast<std::size_t>(end - digits);
  }
  // Points into this object, so the result must be copied before the object goes.
  std::string_view view() const { return {digits, length}; }
};

std::string ZerosBefore(std::string_view text, std::size_t width) {
  std::string padded;
  if (width > text.size()) padded.assign(width - text.size(), '0');
  padded.append(text);
  return padded;
}

// A negative width counts as 0; cast directly it would become a huge size.
std::size_t Width(int width) { return width > 0 ? static_cast<std::size_t>(width) : 0; }

}  // namespace

std::string ZeroPadded(std::uint64_t number, int width) {
  return ZerosBefore(DecimalText(number).view(), Width(width));
}

std::string FixedDigitsOrZeros(std::uint64_t number, int digits) {
  const DecimalText text(number);
  if (text.length > Width(digits)) return std::string(Width(digits), '0');
  return ZerosBefore(text.view(), Width(digits));
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Without this return, substr would throw on a start of npos.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

void AppendHtmlEscaped(std::string& out, std::string_view utf8) {
  // Going byte by byte is enough: the five characters are ASCII, which never occurs inside a
  // multi-byte UTF-8 sequence.
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
}

std::string HtmlEscaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendHtmlEscaped(out, utf8);
  return out;
}

namespace {

// The length of a well-formed UTF-8 sequence at `text`, 0 when there is none
// or it encodes a control character (C1 controls included).
std::size_t PrintableUtf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  // C0 and C1 are left out because they could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates, and values past the
  // last code point (F4 90 80 80 gives 0x110000).
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code <= 0x9F) return 0;  // C1 controls
  return length;
}

}  // namespace

std::string SafeHostText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto first = static_cast<unsigned char>(text.front());
    std::size_t length = first >= 0x20 && first < 0x7F ? 1 : PrintableUtf8Length(text);
    if (length == 0) {
      // Only the first byte is replaced, so in E2 41 the E2 becomes a glyph and the A after it
      // still passes.
      AppendUtf8(out, Cp437ToUnicode(first));
      length = 1;
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

// Keeps one row of the edit table: after round i, row[j] is the distance between the first i
// characters of a and the first j of b. For "ab" and "b" the row goes 0 1, then 1 1, then 2 1,
// which gives 1.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before the overwrite, as the next column needs it as its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace quorix
