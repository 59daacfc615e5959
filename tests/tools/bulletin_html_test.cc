/*
 * Feeds small bulletins, colour codes and code page 437 bytes included, through the interpreter
 * and the HTML renderer and compares the markup that comes out, then writes whole sites into
 * temporary folders and reads them back. The rendering tests share two helpers, one that returns a
 * whole page and one that cuts it down to its screens. Box glyphs are checked without a browser by
 * painting their strokes into a 9 by 18 grid of characters. The site tests use real files, since
 * titles, sizes, times and page names come from the bulletin folder's contents.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"
#include "tools/bulletin_html.h"
#include "tools/bulletin_site.h"
#include "tools/bulletin_view.h"

namespace quorix::tools {
namespace {

using quorix::testing::FirstDifference;

// The title is fixed, so two pages made here differ through the bulletin and the pauses alone.
std::string Page(std::string_view bulletin, bool pauses = false) {
  return RenderHtmlPage(InterpretBulletin(bulletin, pauses), {.title = "T.BBS"});
}

// The screens of a page, without the head.
std::string Screens(std::string_view bulletin, bool pauses = false) {
  // Cuts from the first screen's opening tag up to the body's end. If either mark is missing the
  // whole page comes back, so the failed comparison shows what was rendered instead of an empty
  // string.
  const std::string page = Page(bulletin, pauses);
  const std::size_t start = page.find("<div class=\"screen\">");
  const std::size_t end = page.find("</body>");
  return start == std::string::npos || end == std::string::npos ? page : page.substr(start, end - start);
}

TEST(BulletinHtml, RowsRunsAndGlyphCells) {
  // Printable ASCII is text, escaped; a frame glyph sits in a cell of its own
  // that draws it; any other glyph in a plain cell; colours as classes.
  const std::string expected =
      "<div class=\"screen\">\n"
      "<div class=\"r\"></div>\n"
      "<div class=\"r\"><span class=\"f15 b1\"><i class=\"xC9\">\xE2\x95\x94</i><i class=\"xCD\">\xE2\x95\x90</i>"
      "</span><span class=\"f7 b0\"> a&lt;&amp;&gt;&quot;</span></div>\n"
      "<div class=\"r\"><span class=\"f14 b12\">Caf<i>\xC3\xA9</i><i>\xE2\x86\x90</i></span></div>\n"
      "</div>\n";
  // In a colour code the first hex digit is the background and the second the text: @CE@ gives b12
  // and f14. The line break after @CLS@ is what makes the empty first row. Bytes 0x82 and 0x1B are
  // above and below printable ASCII, so both come out as glyph cells.
  const std::string actual = Screens("@CLS@\r\n@1F@\xC9\xCD@07@ a<&>\"\r\n@CE@Caf\x82\x1B\r\n");
  EXPECT_EQ(actual, expected) << FirstDifference(expected, actual);
}

TEST(BulletinHtml, ClearScreenStartsAScreenAndPausesAreLeftOutUnlessAsked) {
  // The pause stands right before the clear screen, so the same text shows both what becomes of
  // the prompt and that the prompt does not disturb the split into two screens.
  const std::string bulletin = "A\r\n@PAUSE@@CLS@B\r\n";
  // Without pauses the code leaves no trace, not even an empty row, and A's screen closes straight
  // after its one row.
  EXPECT_EQ(Screens(bulletin),
            "<div class=\"screen\">\n<div class=\"r\"><span class=\"f7 b0\">A</span></div>\n</div>\n"
            "<div class=\"screen\">\n<div class=\"r\"><span class=\"f7 b0\">B</span></div>\n</div>\n");
  // When asked for, the prompt is a row of its own at the foot of the screen it ends, not at the
  // top of the next.
  EXPECT_EQ(Screens(bulletin, true),
            "<div class=\"screen\">\n<div class=\"r\"><span class=\"f7 b0\">A</span></div>\n"
            "<div class=\"r\"><span class=\"pause\">-- Press any key to continue --</span></div>\n</div>\n"
            "<div class=\"screen\">\n<div class=\"r\"><span class=\"f7 b0\">B</span></div>\n</div>\n");
  // A leading clear screen opens no empty screen.
  EXPECT_EQ(Screens("@CLS@x"), "<div class=\"screen\">\n<div class=\"r\"><span class=\"f7 b0\">x</span></div>\n</div>\n");
}

TEST(BulletinHtml, PageIsSelfContained) {
  // Markup is put into both the bulletin's text and the title, as the two reach the page by
  // different ways: one through the cells, the other through the head.
  const std::string page = RenderHtmlPage(InterpretBulletin("<script>alert(1)</script>", false),
                                          {.title = "</title><script>x</script>", .index_link = "index.html"});
  // The escaped form reads "&lt;script", so a match here can come only from a real tag.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // Anything that would make a browser fetch something fails here, addresses without a scheme
  // included. The check is on plain text, so even a harmless "//" in the style sheet would fail
  // it.
  for (const char* outside : {"http:", "https:", "//", "url(", "src=", "@import"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
  EXPECT_NE(page.find("<title>&lt;/title&gt;&lt;script&gt;x&lt;/script&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"index.html\">"), std::string::npos);
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), std::string::npos);
  // Every colour, glyph cells one cell in size, rows one cell high.
  EXPECT_NE(page.find(".b6 { background-color: #AA5500; }"), std::string::npos);
  EXPECT_NE(page.find(".f15 { color: #FFFFFF; }"), std::string::npos);
  EXPECT_NE(page.find(".r { height: 18px; line-height: 18px;"), std::string::npos);
  // 1ch is the font's own character width, so adding 9px - 1ch to each character makes its advance
  // exactly 9 pixels. A font 8 pixels wide gets 1 pixel more, one 10 pixels wide gets 1 less, and
  // text stays in line with the glyph cells.
  EXPECT_NE(page.find("letter-spacing: calc(9px - 1ch)"), std::string::npos);
}

// A glyph's strokes as a 9 x 18 bitmap, '#' painted.
std::array<std::string, 18> Bitmap(std::uint8_t glyph) {
  std::array<std::string, 18> rows;
  rows.fill(std::string(9, '.'));
  // Ends are exclusive: a stroke with x0 3 and x1 5 paints columns 3 and 4, and one that touches
  // the right edge or the foot has x1 9 or y1 18. Strokes may overlap, as painting a pixel twice
  // changes nothing.
  for (const Stroke& s : DrawnGlyphStrokes(glyph)) {
    for (int y = s.y0; y < s.y1; ++y) {
      for (int x = s.x0; x < s.x1; ++x) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    }
  }
  return rows;
}

TEST(BulletinHtml, BoxGlyphsMeetTheirNeighboursAtEveryEdge) {
  // What each glyph's lines are, up down left right: 0 none, 1 single, 2 double.
  struct Case {
    std::uint8_t glyph;
    int up, down, left, right;
  };
  // The 40 codes from 0xB3 to 0xDA, without a gap. As an example, {0xC9, 0, 2, 0, 2} is the double
  // top left corner: no line goes up or left, a double one goes down and a double one to the
  // right.
  constexpr Case kCases[] = {
      {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0}, {0xB7, 0, 2, 1, 0},
      {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0}, {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0},
      {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0}, {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1},
      {0xC2, 0, 1, 1, 1}, {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
      {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2}, {0xCB, 0, 2, 2, 2},
      {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2}, {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1},
      {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1}, {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2},
      {0xD6, 0, 2, 0, 1}, {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
  };
  // Where a line crosses a cell's edge: the same for every glyph, so
  // neighbours meet. Top and bottom edges by column, left and right by row.
  const std::string kVertical[3] = {".........", "...##....", ".##..##.."};
  // A single line crosses the side edges in rows 8 and 9, a double one in rows 6, 7, 10 and 11.
  // The position in the array is the number used in the table, so c.left picks its pattern
  // directly.
  const std::string kHorizontal[3] = {"..................", "........##........", "......##..##......"};
  for (const Case& c : kCases) {
    const auto rows = Bitmap(c.glyph);
    // The first and last character of each row, gathered from top to bottom, turn the two side
    // edges into strings of 18 that compare like the patterns above.
    std::string left, right;
    for (const std::string& row : rows) {
      left += row.front();
      right += row.back();
    }
    // The cast makes the code print as a number and not as a character; it shows in decimal, so
    // 0xC9 is reported as 201.
    const auto hex = ::testing::PrintToString(static_cast<int>(c.glyph));
    EXPECT_EQ(rows.front(), kVertical[c.up]) << "top edge of " << hex;
    EXPECT_EQ(rows.back(), kVertical[c.down]) << "bottom edge of " << hex;
    EXPECT_EQ(left, kHorizontal[c.left]) << "left edge of " << hex;
    EXPECT_EQ(right, kHorizontal[c.right]) << "right edge of " << hex;
  }
}

// The edge test cannot see inside a cell, so four glyphs are compared pixel by pixel where their
// lines turn or join.
TEST(BulletinHtml, DoubleCornersAndJoinsAreShaped) {
  // Rows 4 to 13 of the cell, where the lines meet.
  auto middle = [](std::uint8_t glyph) {
    const auto rows = Bitmap(glyph);
    std::string text;
    for (std::size_t y = 4; y < 14; ++y) text += rows[y] + "\n";
    return text;
  };
  // The outer line turns at row 6 and column 1, the inner one at row 10 and column 5, which keeps
  // a gap two pixels wide all round the bend.
  EXPECT_EQ(middle(0xC9),  // top left corner, double
            ".........\n.........\n.########\n.########\n.##......\n.##......\n.##..####\n.##..####\n"
            ".##..##..\n.##..##..\n");
  // Both pairs of lines stop at the crossing, leaving rows 8 and 9 and columns 3 and 4 open right
  // through the cell.
  EXPECT_EQ(middle(0xCE),  // double cross
            ".##..##..\n.##..##..\n###..####\n###..####\n.........\n.........\n###..####\n###..####\n"
            ".##..##..\n.##..##..\n");
  // The single line starts at row 12, under the lower horizontal line, and does not enter the gap
  // between the two.
  EXPECT_EQ(middle(0xD1),  // single down from a double horizontal
            ".........\n.........\n#########\n#########\n.........\n.........\n#########\n#########\n"
            "...##....\n...##....\n");
  // The single line ends at the left one of the two verticals; columns 3 and 4 stay empty.
  EXPECT_EQ(middle(0xB6),  // single from the left into a double vertical
            ".##..##..\n.##..##..\n.##..##..\n.##..##..\n###..##..\n###..##..\n.##..##..\n.##..##..\n"
            ".##..##..\n.##..##..\n");
}

TEST(BulletinSite, IndexAndPagesForAFolder) {
  if (quorix::testing::kOnWindows) GTEST_SKIP() << "a Windows file name cannot hold \"<\" or \">\"";
  quorix::testing::TempDir dir;
  dir.MakeDir("OUT");
  dir.WriteFile("OUT/WHOCALLD.BBS", "@CLS@\r\n    Who Called Yesterday\r\n@1F@\xB3 x \xB3\r\n@PAUSE@\r\n");
  dir.WriteFile("OUT/a&b <c>.BBS", "\xC9\xCD\xBB\r\n\xBA Top 10 Callers \xBA\r\n");
  // A dot file and a subfolder must both be passed over; the index is searched for their names
  // further down.
  dir.WriteFile("OUT/.hidden", "x");
  dir.MakeDir("OUT/OLD");
  // 2026-12-21 00:05:13 local time.
  std::tm local{};
  // tm counts years from 1900 and months from 0, so 126 and 11 are December 2026. The hour stays
  // 0, and tm_isdst -1 lets mktime work out summer time for the machine's zone.
  local.tm_year = 126, local.tm_mon = 11, local.tm_mday = 21, local.tm_min = 5, local.tm_sec = 13, local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  utimbuf times{when, when};
  ASSERT_EQ(::utime(dir.Host("OUT/WHOCALLD.BBS").c_str(), &times), 0);

  // Neither web nor web/new exists yet, so the build has to make the parent folder as well.
  const auto written = WriteBulletinSite({.bulletin_folder = dir.Host("OUT"), .site_folder = dir.Host("web/new")});
  ASSERT_TRUE(written.ok()) << written.error().detail;
  const std::vector<SiteBulletin>& bulletins = written.value().bulletins;
  ASSERT_EQ(bulletins.size(), 2u);
  // By byte value "W" would sort before "a"; the expected order puts "a&b" first, so it does not
  // follow the bytes.
  EXPECT_EQ(bulletins[0].file_name, "a&b <c>.BBS");
  // The bulletin itself says just "Top 10 Callers", so this title is not a copy of its line.
  EXPECT_EQ(bulletins[0].title, "Top 10 Callers and Message Writers");
  EXPECT_EQ(bulletins[1].title, "Who Called Yesterday");
  // 7 bytes for the clear screen line, 26 for the title, 11 for the framed x and 9 for the pause
  // make 53, colour codes and line ends counted.
  EXPECT_EQ(bulletins[1].size, 53u);
  EXPECT_EQ(bulletins[1].modified, "2026-12-21T00:05:13");

  const std::string index = dir.ReadFile("web/new/index.html");
  // One name is written in two ways: percent-encoded in the link, where "&" is %26, and
  // HTML-escaped in the text, where it is &amp;.
  EXPECT_NE(index.find("<tr><td><a href=\"a%26b%20%3Cc%3E.BBS.html\">a&amp;b &lt;c&gt;.BBS</a></td>"
                       "<td>Top 10 Callers and Message Writers</td><td class=\"n\">25 bytes</td>"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("<tr><td><a href=\"WHOCALLD.BBS.html\">WHOCALLD.BBS</a></td><td>Who Called Yesterday</td>"
                       "<td class=\"n\">53 bytes</td>"),
            std::string::npos);
  EXPECT_NE(index.find("<p>Updated <time>"), std::string::npos);
  EXPECT_EQ(index.find(".hidden"), std::string::npos);
  EXPECT_EQ(index.find("OLD"), std::string::npos);
  const std::string page = dir.ReadFile("web/new/WHOCALLD.BBS.html");
  EXPECT_NE(page.find("<title>WHOCALLD.BBS - Who Called Yesterday</title>"), std::string::npos);
  EXPECT_EQ(page.find("Press any key"), std::string::npos);
  // On disk the page keeps the name's plain characters; the encoding belongs to the link alone.
  EXPECT_TRUE(dir.Exists("web/new/a&b <c>.BBS.html"));

  // With the pauses asked for, the prompt is on the page.
  ASSERT_TRUE(WriteBulletinSite({.bulletin_folder = dir.Host("OUT"), .site_folder = dir.Host("web/new"), .show_pauses = true})
                  .ok());
  // The second build went to the same folder, so this also shows that an earlier page is replaced.
  EXPECT_NE(dir.ReadFile("web/new/WHOCALLD.BBS.html").find("Press any key"), std::string::npos);
}

// Every bulletin gets a page of its own, also on a file system that ignores
// letter case; a page whose name no other shares keeps the one it had.
TEST(BulletinSite, PageNamesAreUniqueIgnoringLetterCase) {
  quorix::testing::TempDir dir;
  dir.MakeDir("OUT");
  struct Case {
    std::string bulletin;
    std::string page;
  };
  // index.BBS is there because its page must not take the place of index.html; keeping the
  // extension in the page's name holds the two apart.
  std::vector<Case> cases = {
      {"index.BBS", "index.BBS.html"},
      {"plain.TXT", "plain.TXT.html"},
  };
  if (!quorix::testing::kOnWindows) {  // names that only a case-sensitive folder holds apart
    // The second of two names that differ in case gets "-2" before .html, and its own spelling is
    // kept. The last pair shows that letters outside ASCII are folded too.
    cases = {
        {"A.BBS", "A.BBS.html"},
        {"a.BBS", "a.BBS-2.html"},
        {"plain.TXT", "plain.TXT.html"},
        {"\x84.BBS", "\x84.BBS.html"},    // code page 437 small a umlaut
        {"\x8E.BBS", "\x8E.BBS-2.html"},  // and its capital
    };
  }
  // Each text carries its position in the list, which later ties a page's content to the bulletin
  // it should come from.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    dir.WriteFile("OUT/" + cases[i].bulletin, "bulletin number " + std::to_string(i));
  }
  const auto written = WriteBulletinSite({.bulletin_folder = dir.Host("OUT"), .site_folder = dir.Host("web")});
  ASSERT_TRUE(written.ok()) << written.error().detail;
  ASSERT_EQ(written.value().bulletins.size(), cases.size());
  for (const SiteBulletin& bulletin : written.value().bulletins) {
    const auto found = std::find_if(cases.begin(), cases.end(),
                                    [&bulletin](const Case& c) { return c.bulletin == bulletin.file_name; });
    ASSERT_NE(found, cases.end()) << bulletin.file_name;
    EXPECT_EQ(bulletin.page, found->page);
    const std::string number = std::to_string(found - cases.begin());
    EXPECT_NE(dir.ReadFile("web/" + bulletin.page).find("bulletin number " + number), std::string::npos)
        << bulletin.page;
  }
  // No page was written over another: one each, the index and data/.
  std::size_t files = 0;
  // The iterator does not go into subfolders, so data/ counts as one entry whatever it holds.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Host("web"))) ++files;
  EXPECT_EQ(files, cases.size() + 2);
}

TEST(BulletinSite, RefusesToWriteIntoTheBulletinFolder) {
  quorix::testing::TempDir dir;
  dir.MakeDir("OUT");
  dir.WriteFile("OUT/A.BBS", "a");
  // "OUT/." is the same folder spelled differently, so comparing the two paths as strings would
  // not be enough to notice it.
  const auto written = WriteBulletinSite({.bulletin_folder = dir.Host("OUT"), .site_folder = dir.Host("OUT/.")});
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().detail.find("bulletin folder"), std::string::npos);
  // The refusal has to come before anything is written, so neither the index nor a page may have
  // appeared among the bulletins.
  EXPECT_FALSE(dir.Exists("OUT/index.html"));
  EXPECT_FALSE(dir.Exists("OUT/A.BBS.html"));
  const auto missing = WriteBulletinSite({.bulletin_folder = dir.Host("NONE"), .site_folder = dir.Host("web")});
  ASSERT_FALSE(missing.ok());
  // A bulletin folder that does not exist is an error with its own code, not a site without
  // bulletins.
  EXPECT_EQ(missing.error().code, 3);
}

}  // namespace
}  // namespace quorix::tools
