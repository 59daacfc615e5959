/*
 * Checks the progress screen cell by cell on a Console that has no back end passed to it. The
 * tests draw the title box first, since the labels, the markers and the scan window all lie inside
 * it, and then compare characters and attributes at fixed screen positions. Positions are mostly
 * given in the progress window's own coordinates and turned into screen coordinates by two small
 * helpers. Later tests make another window current first, to show that a marker still finds its
 * place.
 */
#include "screen/progress_window.h"

#include <gtest/gtest.h>

#include <string>

namespace quorix {
namespace {

// Screen row of progress-window row r, and screen column of its column c.
constexpr int Row(int r) { return 6 + r; }
// Cell (1, 1) of the window is screen column 13, row 7, and its last cell (51, 10) is column 63,
// row 16. Columns 12 and 64 are therefore the first ones outside it.
constexpr int Col(int c) { return 12 + c; }

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

TEST(ProgressWindow, TitleBoxRowsAndColours) {
  Console console;
  ASSERT_TRUE(DrawTitleBox(console, "QUORIXNT.CFG").ok());
  EXPECT_EQ(console.CellAt(1, 1).attribute, 0x0A);
  EXPECT_EQ(console.CellAt(80, 25).attribute, 0x0A);
  EXPECT_EQ(console.CellAt(12, 7).attribute, 0x0A);
  EXPECT_EQ(console.CellAt(64, 16).attribute, 0x0A);
  for (int r = 1; r <= 10; ++r) {
    for (int c = 1; c <= 51; ++c) ASSERT_EQ(console.CellAt(Col(c), Row(r)).attribute, 0x70) << r << "," << c;
  }
  EXPECT_EQ(console.RowText(Row(1), Col(20), Col(30)), "Quorix v4.0");
  EXPECT_EQ(console.RowText(Row(2), Col(1), Col(10)), Repeat(' ', 10));
  EXPECT_EQ(console.RowText(Row(2), Col(11), Col(11) + static_cast<int>(kAuthorLine.size()) - 1), kAuthorLine);
  // The line starts at column 11, so 29 characters end at column 39.
  EXPECT_LE(kAuthorLine.size(), 29u);
  EXPECT_EQ(console.RowText(Row(3), Col(1), Col(51)), Repeat('\xC4', 51));
  EXPECT_EQ(console.RowText(Row(4), Col(1), Col(51)), Repeat(' ', 51));
  EXPECT_EQ(console.RowText(Row(6), Col(1), Col(51)), Repeat('\xC4', 25) + "\xC2" + Repeat('\xC4', 25));
  // The label takes columns 1 to 12, the file name 13 to 24 and a blank 25, which puts the bar at
  // column 26, right under the junction of row 6.
  EXPECT_EQ(console.RowText(Row(7), Col(1), Col(51)),
            " Cfg File : QUORIXNT.CFG \xB3" + Repeat(' ', 25));
  const std::string twelve = Repeat('\xC4', 12);
  // Four cells of 12 and three dividers make 51 columns, with dividers at 13, 26 and 39. The
  // middle one is a cross because the bar of row 7 meets it from above; the outer two only go
  // down.
  EXPECT_EQ(console.RowText(Row(8), Col(1), Col(51)),
            twelve + "\xC2" + twelve + "\xC5" + twelve + "\xC2" + twelve);
  const std::string bars = Repeat(' ', 12) + "\xB3" + Repeat(' ', 12) + "\xB3" + Repeat(' ', 12) + "\xB3" + Repeat(' ', 12);
  EXPECT_EQ(console.RowText(Row(9), Col(1), Col(51)), bars);
  EXPECT_EQ(console.RowText(Row(10), Col(1), Col(51)), bars);
  // The progress window stays current.
  EXPECT_EQ(console.window().left, 13);
  EXPECT_EQ(console.window().bottom, 16);
}

TEST(ProgressWindow, ShortNameIsRightAligned) {
  Console console;
  ASSERT_TRUE(DrawTitleBox(console, "QUORIX.CFG").ok());
  // The name field is 12 wide, so a name of 10 characters gets two blanks in front and the bar
  // stays at column 26.
  EXPECT_EQ(console.RowText(Row(7), Col(13), Col(26)), "  QUORIX.CFG \xB3");
}

TEST(ProgressWindow, LabelsShowWhichSwitchesAreOn) {
  Console console;
  ASSERT_TRUE(DrawTitleBox(console, "QUORIXNT.CFG").ok());
  // Only the first switch is set: its label is drawn in 0x70, black on light grey, while the
  // labels of clear switches get 0x7F, bright white on the same grey.
  ASSERT_TRUE(DrawReportLabels(console, {1, 0, 0, 0, 0, 0, 0, 0}).ok());
  EXPECT_EQ(console.RowText(Row(9), Col(1), Col(11)), "\xF9 File List");
  EXPECT_EQ(console.RowText(Row(9), Col(14), Col(24)), "\xF9 Top Files");
  EXPECT_EQ(console.RowText(Row(9), Col(27), Col(37)), "\xF9 Top Up/Dn");
  EXPECT_EQ(console.RowText(Row(9), Col(40), Col(49)), "\xF9 Top Call");
  EXPECT_EQ(console.RowText(Row(10), Col(1), Col(9)), "\xF9 Act Log");
  EXPECT_EQ(console.RowText(Row(10), Col(14), Col(23)), "\xF9 Comb Log");
  EXPECT_EQ(console.RowText(Row(10), Col(27), Col(36)), "\xF9 Who Yest");
  EXPECT_EQ(console.RowText(Row(10), Col(40), Col(50)), "\xF9 Dir Video");
  EXPECT_EQ(console.CellAt(Col(1), Row(9)).attribute, 0x70);
  EXPECT_EQ(console.CellAt(Col(11), Row(9)).attribute, 0x70);
  EXPECT_EQ(console.CellAt(Col(14), Row(9)).attribute, 0x7F);
  EXPECT_EQ(console.CellAt(Col(50), Row(10)).attribute, 0x7F);
  EXPECT_EQ(console.CellAt(Col(51), Row(10)).attribute, 0x70);  // past the last label
}

TEST(ProgressWindow, MarkersLandOnTheirBulletWhateverWindowIsCurrent) {
  Console console;
  ASSERT_TRUE(DrawTitleBox(console, "QUORIXNT.CFG").ok());
  ASSERT_TRUE(DrawReportLabels(console, {0, 0, 0, 0, 0, 0, 0, 0}).ok());
  // Markers 1 to 4 sit on row 9 and 5 to 8 on row 10, each at the first column of its cell. Marker
  // 6, for example, is at column 14 of row 10, which is screen column 26, row 16.
  const int columns[8] = {1, 14, 27, 40, 1, 14, 27, 40};
  for (int marker = 1; marker <= 8; ++marker) {
    ASSERT_TRUE(OpenScanWindow(console).ok());
    console.SetAttribute(0x1E);  // a generator left another attribute behind
    ASSERT_TRUE(console.GotoXY(5, 2).ok());
    ASSERT_TRUE(SetMarker(console, marker, kBusyMark).ok());
    const Cell& cell = console.CellAt(Col(columns[marker - 1]), Row(marker <= 4 ? 9 : 10));
    EXPECT_EQ(cell.character, kBusyMark) << marker;
    // Neither the 0x1E left behind nor the 0x7F of a clear switch may show in the bullet.
    EXPECT_EQ(cell.attribute, 0x70) << marker;
    // The rest of the label keeps its own attribute.
    EXPECT_EQ(console.CellAt(Col(columns[marker - 1]) + 2, Row(marker <= 4 ? 9 : 10)).attribute, 0x7F);
  }
}

TEST(ProgressWindow, ScanWindowIsClearedAndCurrent) {
  Console console;
  ASSERT_TRUE(DrawTitleBox(console, "QUORIXNT.CFG").ok());
  ASSERT_TRUE(OpenScanWindow(console).ok());
  ASSERT_TRUE(console.WriteLine("Processing Node 007").ok());
  EXPECT_EQ(console.RowText(10, 14, 32), "Processing Node 007");
  // Opening the window again must wipe the line just written. It covers 49 columns and two rows,
  // rows 4 and 5 of the progress window, leaving one column free on either side.
  ASSERT_TRUE(OpenScanWindow(console).ok());
  EXPECT_EQ(console.RowText(10, 14, 62), Repeat(' ', 49));
  EXPECT_EQ(console.window().left, 14);
  EXPECT_EQ(console.window().top, 10);
  EXPECT_EQ(console.window().right, 62);
  EXPECT_EQ(console.window().bottom, 11);
  // The frame columns beside the scan window are untouched.
  EXPECT_EQ(console.CellAt(13, 10).attribute, 0x70);
}

}  // namespace
}  // namespace quorix
