#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tools/bulletin_view.h"

namespace quorix::tools {
namespace {

using quorix::testing::FirstDifference;

std::string Ansi(std::string_view bulletin, bool pauses = true, bool clear = false) {
  std::string out;
  for (const std::string& text : RenderAnsi(InterpretBulletin(bulletin, pauses), {.clear_screens = clear})) out += text;
  return out;
}

std::string HtmlBody(std::string_view bulletin) {
  const std::string page = RenderHtml(InterpretBulletin(bulletin, true), "T.BBS");
  const std::size_t start = page.find("<body>\n");
  return start == std::string::npos ? page : page.substr(start + 7);
}

// A screen's worth of the host's codes: a cleared screen, a frame in bright
// white on blue, light grey text, a yellow figure before a pause.
constexpr std::string_view kSmallBulletin = "@CLS@\r\n@1F@\xC9\xCD\xBB@07@ A\r\n@1E@x@PAUSE@\r\nEnd\r\n";

TEST(BulletinView, AnsiShowsColoursGlyphsAndThePause) {
  const std::string expected =
      "\n"
      "\x1b[0;97;44m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\x1b[0;37;40m A\x1b[0m\n"
      "\x1b[0;93;44mx\x1b[0m\n"
      "\x1b[0;7m-- Press any key to continue --\x1b[0m\n"
      "\x1b[0;93;44mEnd\x1b[0m\n";
  const std::string actual = Ansi(kSmallBulletin);
  EXPECT_EQ(actual, expected) << FirstDifference(expected, actual);
  EXPECT_EQ(Ansi(kSmallBulletin, true, true), "\x1b[H\x1b[2J" + expected);
}

TEST(BulletinView, NoPauseLeavesThePauseOut) {
  EXPECT_EQ(Ansi("A\r\n@PAUSE@\r\nB\r\n", false), "A\n\nB\n");
  EXPECT_EQ(Ansi("A\r\n@PAUSE@\r\nB\r\n", true), "A\n\x1b[0;7m-- Press any key to continue --\x1b[0m\nB\n");
}

TEST(BulletinView, HtmlShowsTheSameScreen) {
  const std::string expected =
      "<pre class=\"screen\">\n"
      "<span class=\"f15 b1\">\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97</span><span class=\"f7 b0\"> A</span>\n"
      "<span class=\"f14 b1\">x</span>\n"
      "<span class=\"pause\">-- Press any key to continue --</span>\n"
      "<span class=\"f14 b1\">End</span>\n"
      "</pre>\n</body>\n</html>\n";
  const std::string actual = HtmlBody(kSmallBulletin);
  EXPECT_EQ(actual, expected) << FirstDifference(expected, actual);
}

TEST(BulletinView, EveryColourCode) {
  // DOS colour n as the terminal's SGR numbers and the page's CSS colour.
  constexpr int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  constexpr int kBackground[16] = {40, 44, 42, 46, 41, 45, 43, 47, 100, 104, 102, 106, 101, 105, 103, 107};
  constexpr const char* kCss[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                    "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                    "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
  const char* hex = "0123456789ABCDEF";
  const std::string page = RenderHtml({}, "x");
  for (int bg = 0; bg < 16; ++bg) {
    EXPECT_NE(page.find(".b" + std::to_string(bg) + " { background: " + kCss[bg] + "; }"), std::string::npos);
    EXPECT_NE(page.find(".f" + std::to_string(bg) + " { color: " + kCss[bg] + "; }"), std::string::npos);
    for (int fg = 0; fg < 16; ++fg) {
      const std::string code = std::string("@") + hex[bg] + hex[fg] + "@#";
      const std::string sgr = "\x1b[0;" + std::to_string(kForeground[fg]) + ";" + std::to_string(kBackground[bg]) + "m";
      // A bulletin of only @07@ is plain text and gets no colours at all.
      const std::string expected = bg == 0 && fg == 7 ? "#\n" : sgr + "#\x1b[0m\n";
      EXPECT_EQ(Ansi(code), expected) << code;
      EXPECT_NE(HtmlBody(code).find("<span class=\"f" + std::to_string(fg) + " b" + std::to_string(bg) + "\">#</span>"),
                std::string::npos)
          << code;
    }
  }
  EXPECT_EQ(Ansi("@1f@#"), Ansi("@1F@#"));
}

TEST(BulletinView, TextThatIsNoCodeShowsAsItIs) {
  EXPECT_EQ(Ansi("a@b.c @1G@ @@ @CLS\r\n"), "a@b.c @1G@ @@ @CLS\n");
}

TEST(BulletinView, PlainTextWrapsAtEightyColumnsLikeTheCallersTerminal) {
  const std::string line(85, 'A');
  EXPECT_EQ(Ansi(line + "\r\n"), std::string(80, 'A') + "\n" + std::string(5, 'A') + "\n");
  // Exactly 80 columns and a line end: no empty line in between.
  EXPECT_EQ(Ansi(std::string(80, 'B') + "\r\nC\r\n"), std::string(80, 'B') + "\nC\n");
  EXPECT_EQ(Ansi("A\tB\r\n"), "A       B\n");
}

TEST(BulletinView, ControlBytesNeverReachTheTerminal) {
  // ESC shows as its glyph (U+2190), and a Ctrl-Z ends the text.
  const std::string shown = Ansi("\x1b[2J\x07ok\x1AHIDDEN");
  EXPECT_EQ(shown, "\xE2\x86\x90[2J\xE2\x80\xA2ok\n");
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
  EXPECT_NE(HtmlBody("<b>&").find(">&lt;b&gt;&amp;</span>"), std::string::npos);
}

TEST(BulletinView, FormFeedsAndClearScreenStartNewScreens) {
  const auto blocks = InterpretBulletin("Area 1\r\n\fArea 2\r\n@CLS@Top\r\n", true);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_TRUE(blocks[1].starts_cleared);
  EXPECT_TRUE(blocks[2].starts_cleared);
  const std::string body = HtmlBody("Area 1\r\n\fArea 2\r\n");
  EXPECT_EQ(body.substr(0, body.find("</body>")),
            "<pre class=\"screen\"><span class=\"f7 b0\">Area 1</span>\n</pre>\n"
            "<pre class=\"screen\"><span class=\"f7 b0\">Area 2</span>\n</pre>\n");
}

}  // namespace
}  // namespace quorix::tools
