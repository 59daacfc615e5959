// Small text helpers shared by the bulletins, the screen and the tools, each
// named for what it gives. Bytes are code page 437 unless a name says UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorix {

// `count` copies of one byte (a frame line of C4h, a row of blanks).
std::string Repeated(std::uint8_t byte, std::size_t count);

// The number in decimal with leading zeros up to `width` digits; a longer
// number is written in full ("05", "12", "1991" for width 2).
std::string ZeroPadded(std::uint64_t number, int width);

// The number in exactly `digits` digits with leading zeros; a number that
// needs more digits gives all zeros ("007", "512", and "000" for 1000).
std::string FixedDigitsOrZeros(std::uint64_t number, int digits);

// The text without the blanks and tabs around it (a value typed by a person).
std::string_view TrimBlanks(std::string_view text);

// The text between double quotes, for messages that show a value as given.
std::string Quoted(std::string_view text);

// The edits (insertions, deletions, replacements) that turn one text into the
// other, for the "did you mean" of a mistyped name.
std::size_t EditDistance(std::string_view a, std::string_view b);

// Host text (a host path, a system message; normally UTF-8) made safe for a
// terminal or a log: well-formed printable UTF-8 passes as it is; every other
// byte (controls, C1 controls, malformed or overlong sequences) is shown as
// its code page 437 glyph, so no escape sequence gets through.
std::string SafeHostText(std::string_view text);

// UTF-8 text with the characters that HTML gives a meaning (& < > " ')
// written as character references, safe in element text and attribute values.
void AppendHtmlEscaped(std::string& out, std::string_view utf8);
std::string HtmlEscaped(std::string_view utf8);

}  // namespace quorix
