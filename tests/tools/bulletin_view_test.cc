#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tools/bulletin_html.h"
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
  const std::string page = RenderHtmlPage(InterpretBulletin(bulletin, true), {.title = "T.BBS"});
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

TEST(BulletinView, EveryColourCode) {
  // DOS colour n as the terminal's SGR numbers and the page's CSS colour.
  constexpr int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  constexpr int kBackground[16] = {40, 44, 42, 46, 41, 45, 43, 47, 100, 104, 102, 106, 101, 105, 103, 107};
  constexpr const char* kCss[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                    "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                    "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
  const char* hex = "0123456789ABCDEF";
  const std::string page = RenderHtmlPage({}, {.title = "x"});
  for (int bg = 0; bg < 16; ++bg) {
    EXPECT_NE(page.find(".b" + std::to_string(bg) + " { background-color: " + kCss[bg] + "; }"), std::string::npos);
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
            "<div class=\"screen\">\n<div class=\"r\"><span class=\"f7 b0\">Area 1</span></div>\n</div>\n"
            "<div class=\"screen\">\n<div class=\"r\"><span class=\"f7 b0\">Area 2</span></div>\n</div>\n");
}

// The description record at the end of an ANSI art file, for `rows` rows.
std::string Sauce(std::string_view title, std::string_view date, std::uint32_t size, std::uint16_t rows, char flags) {
  std::string record = "\x1A" "SAUCE00";
  record += std::string(title) + std::string(35 - title.size(), ' ');
  record += std::string(40, ' ') + std::string(date);
  for (int i = 0; i < 4; ++i) record.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  record += std::string("\x01\x01\x50\x00", 4);
  record.push_back(static_cast<char>(rows & 0xFF));
  record.push_back(static_cast<char>(rows >> 8));
  record += std::string(5, '\0');
  record.push_back(flags);
  record += "IBM VGA" + std::string(15, '\0');
  return record;
}

TEST(BulletinView, AnsiArtFile) {
  const std::string body =
      "\x1b[0m\x1b[2J\r\n"
      "\x1b[0;1;37;44m\xC9\xCD\xBB\x1b[0;37;40m A\r\n"
      "\x1b[0;1;33;44mx\r\n"
      "End\r\n"
      "\x1b[0m";
  const std::string expected = body + Sauce("T.BBS", "20261222", static_cast<std::uint32_t>(body.size()), 4, 0x04);
  ASSERT_EQ(expected.size() - body.size(), 129u);
  const std::string actual =
      RenderAnsiArt(InterpretBulletin(kSmallBulletin, false), {.title = "T.BBS", .date = "20261222"});
  EXPECT_EQ(actual, expected) << FirstDifference(expected, actual);

  // A full row needs no line end: the cursor wrapped already. A bright
  // background blinks in ANSI.SYS terms and sets the iCE colour flag; control
  // bytes, which a terminal would obey, are question marks.
  const std::string wide = std::string(80, 'W');
  const std::string body2 = "\x1b[0m" + wide + "\x1b[0;5;30;47m?\x1b[0;37;40m?\r\n\x1b[0m";
  const std::string actual2 =
      RenderAnsiArt(InterpretBulletin(wide + "\r\n@F0@\x1b@07@\x07\r\n", false), {.title = "", .date = "20261222"});
  EXPECT_EQ(actual2, body2 + Sauce("", "20261222", static_cast<std::uint32_t>(body2.size()), 2, 0x05))
      << FirstDifference(body2, actual2);
  // A file name reaches the record without its control bytes.
  const std::string named = RenderAnsiArt({}, {.title = "A\x1b[2JB", .date = "20261222"});
  EXPECT_NE(named.find("SAUCE00A?[2JB "), std::string::npos);
}

TEST(BulletinView, TitlesForTheIndex) {
  struct Case {
    std::string_view bulletin;
    std::string_view title;
  };
  const Case kCases[] = {
      {"@CLS@\r\n\xC9\xCD\xBB\r\n\xBA  Node Activity Report \xB3 3 \xBA\r\n", "Node Activity Report"},
      {"\xD5\xCD\xB8\r\n\xB3 Top 10 Uploaders  \xB3Uls\xB3\r\n", "Top 10 Uploaders and Downloaders"},
      {"\r\n      Who Called Yesterday   \r\n \xD5\xCD\xB8\r\n", "Who Called Yesterday"},
      {"\xC9\xCD\xBB\r\n\xBA Sysop   Notes \xBA\r\n", "Sysop Notes"},
      {"\r\n  \xCD\xCD\r\n", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(BulletinTitle(InterpretBulletin(c.bulletin, false)), c.title) << c.bulletin;
}

}  // namespace
}  // namespace quorix::tools

namespace quorix::tools {
namespace {

// A screen longer than the terminal is paged: rows - 1 lines a page, the
// prompt on the last row; nothing is lost or repeated.
TEST(PagesForTerminal, CutsEveryRowsLessOneLines) {
  std::string sixty;
  for (int line = 1; line <= 60; ++line) sixty += "line " + std::to_string(line) + "\n";
  const struct {
    std::string text;
    int rows;
    std::vector<std::size_t> page_lines;
  } cases[] = {
      {sixty, 25, {24, 24, 12}},
      {sixty, 61, {60}},
      {sixty, 60, {59, 1}},
      {sixty, 0, {60}},  // a terminal that tells no size
      {sixty + "no line feed at the end", 31, {30, 30, 1}},
      {"", 25, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    const std::vector<std::string_view> pages = PagesForTerminal(c.text, c.rows);
    std::vector<std::size_t> lines;
    std::string joined;
    for (std::string_view page : pages) {
      lines.push_back(static_cast<std::size_t>(std::count(page.begin(), page.end(), '\n')) +
                      (!page.empty() && page.back() != '\n' ? 1 : 0));
      joined += page;
    }
    EXPECT_EQ(lines, c.page_lines);
    EXPECT_EQ(joined, c.text);
  }
}

}  // namespace
}  // namespace quorix::tools
