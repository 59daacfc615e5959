// Code page 437, the character set of the host's files and the text screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorix {

// The Unicode code point of a code page 437 byte as the text screen shows it.
char32_t Cp437ToUnicode(std::uint8_t byte);

// Code page 437 text as UTF-8 glyphs.
std::string Cp437ToUtf8(std::string_view cp437);

// UTF-8 text as code page 437 bytes; nothing when a character has no code page
// 437 byte or the UTF-8 is malformed. Printable ASCII maps to itself and the
// control characters map to their own bytes.
std::optional<std::string> Utf8ToCp437(std::string_view utf8);

void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace quorix
