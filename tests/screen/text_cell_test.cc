/*
 * Checks how a PC text attribute byte splits into foreground, background and blink, and how those
 * colours become terminal escape sequences. The same byte is decoded under both readings of bit 7.
 */
#include "screen/text_cell.h"

#include <gtest/gtest.h>

namespace quorix {
namespace {

TEST(TextAttribute, BitSevenBlinksOnThePcScreenAndBrightensACallersBackground) {
  struct Case {
    std::uint8_t attribute;
    AttributeBit7 bit7;
    int foreground, background;
    bool blink;
    const char* sgr;
  };
  // With 0x9E the low four bits give foreground 14. The high four are 9, which is background 1
  // plus blink, or background 9 without it. DOS and ANSI swap red and blue, so background 1
  // becomes 44.
  const Case cases[] = {
      {0x07, AttributeBit7::kBlink, 7, 0, false, "\x1b[0;37;40m"},
      {0x0A, AttributeBit7::kBlink, 10, 0, false, "\x1b[0;92;40m"},
      {0x70, AttributeBit7::kBlink, 0, 7, false, "\x1b[0;30;47m"},
      {0x7F, AttributeBit7::kBlink, 15, 7, false, "\x1b[0;97;47m"},
      {0x9E, AttributeBit7::kBlink, 14, 1, true, "\x1b[0;93;44;5m"},
      {0x9E, AttributeBit7::kBrightBackground, 14, 9, false, "\x1b[0;93;104m"},
      {0xF0, AttributeBit7::kBrightBackground, 0, 15, false, "\x1b[0;30;107m"},
      {0x46, AttributeBit7::kBrightBackground, 6, 4, false, "\x1b[0;33;41m"},  // brown on red
  };
  for (const Case& c : cases) {
    const CellColours colours = DecodeAttribute(c.attribute, c.bit7);
    EXPECT_EQ(colours.foreground, c.foreground) << int{c.attribute};
    EXPECT_EQ(colours.background, c.background) << int{c.attribute};
    EXPECT_EQ(colours.blink, c.blink) << int{c.attribute};
    EXPECT_EQ(AnsiColourSequence(colours), c.sgr) << int{c.attribute};
  }
  EXPECT_EQ(DosColourHex(6), "#AA5500");
  EXPECT_EQ(DosColourHex(9), "#5555FF");
}

}  // namespace
}  // namespace quorix
