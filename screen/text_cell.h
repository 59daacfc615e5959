// A cell of the DOS text screen (a code page 437 character and its colour
// attribute) and what the attribute's bits mean, for every screen that shows
// such cells: the program's own window and a caller's terminal in the viewer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorix {

// Light grey on black: a cleared PC screen, and a caller's terminal before
// any colour code.
inline constexpr std::uint8_t kDefaultAttribute = 0x07;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = kDefaultAttribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// An attribute holds the foreground in bits 0 to 3 and the background in
// bits 4 to 6; bit 7 means one of two things, depending on the screen. The
// PC's text mode, in which the program draws its own window, makes it blink
// the cell. A caller's terminal is told the colours by the host's colour
// codes, whose first digit names the background: 8 to F there give the
// bright backgrounds, so the viewer shows bit 7 as a bright background.
enum class AttributeBit7 { kBlink, kBrightBackground };

struct CellColours {
  int foreground = 7;  // DOS colour 0 to 15
  int background = 0;  // DOS colour 0 to 7; 0 to 15 with bright backgrounds
  bool blink = false;
};

CellColours DecodeAttribute(std::uint8_t attribute, AttributeBit7 bit7);

// The SGR sequence that sets the colours on an ANSI terminal, every other
// attribute reset first: "ESC[0;fg;bg m", with ";5" before the "m" for a
// blinking cell; bright colours as 90-97 and 100-107.
std::string AnsiColourSequence(const CellColours& colours);

// A DOS colour (0 to 15) as the VGA palette shows it, "#AA5500" for brown.
std::string_view DosColourHex(int colour);

}  // namespace quorix
