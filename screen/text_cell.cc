/*
 * Splits a DOS attribute byte into colours and a blink flag, and turns colours into an SGR
 * sequence or a palette string; masking keeps each table index in range whatever number comes in.
 */
#include "screen/text_cell.h"

#include <array>

namespace quorix {

namespace {

// ANSI colour index of a DOS colour 0-7 (DOS: blue is 1, ANSI: red is 1).
constexpr std::array<int, 8> kAnsiOfDos = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::array<std::string_view, 16> kVgaPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

// The low three bits pick the hue, the base its brightness: 6 gives 30 + 3 = 33, and 14 gives 90 +
// 3 = 93.
int AnsiColour(int dos_colour, int normal_base, int bright_base) {
  return (dos_colour < 8 ? normal_base : bright_base) + kAnsiOfDos[static_cast<std::size_t>(dos_colour & 7)];
}

}  // namespace

// For example, 0x9E is colour 14 on 1, blinking, under kBlink; with bright backgrounds it is 14 on
// 9 and blink stays false.
CellColours DecodeAttribute(std::uint8_t attribute, AttributeBit7 bit7) {
  CellColours colours;
  colours.foreground = attribute & 0x0F;
  if (bit7 == AttributeBit7::kBlink) {
    colours.background = (attribute >> 4) & 0x07;
    colours.blink = (attribute & 0x80) != 0;
  } else {
    colours.background = (attribute >> 4) & 0x0F;
  }
  return colours;
}

std::string AnsiColourSequence(const CellColours& colours) {
  std::string sequence = "\x1b[0;";
  sequence += std::to_string(AnsiColour(colours.foreground & 0x0F, 30, 90));
  sequence += ';';
  sequence += std::to_string(AnsiColour(colours.background & 0x0F, 40, 100));
  if (colours.blink) sequence += ";5";
  sequence += 'm';
  return sequence;
}

std::string_view DosColourHex(int colour) { return kVgaPalette[static_cast<std::size_t>(colour & 0x0F)]; }

}  // namespace quorix
