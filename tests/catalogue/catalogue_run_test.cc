/*
 * Runs the file catalogue over small catalogues in the fixture's folder and compares the bulletins
 * with texts built here by hand, most of them byte for byte. A test sets names, switches and files
 * on the fixture, and Run writes them out as a catalogue before it reads them; a test that must
 * damage the files first calls WriteCatalogue itself and passes false as Run's second argument.
 * Other tests call the parts directly: the size column, the file line, the totals and the rule for
 * taking a record. The last ones cover the progress bars, the cursor, malformed records and the
 * error numbers of failed runs.
 */
#include "catalogue/catalogue_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "catalogue/catalogue_format.h"
#include "catalogue/catalogue_reading.h"
#include "catalogue/file_list_bulletin.h"
#include "catalogue/top_files_bulletin.h"
#include "text/number_format.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/platform.h"

namespace quorix {
namespace {

using testing::Blanks;
using testing::CatalogueFixture;
using testing::TestFile;
using testing::Rec;
using testing::FirstDifference;
using testing::L;
using testing::Repeat;

// Compares with EXPECT_TRUE so that a failure prints the first difference and not two whole
// bulletins. The message evaluates both arguments a second time, though only on failure, so an
// argument such as f.List() must give the same text twice.
#define EXPECT_BYTES(expected, actual) \
  EXPECT_TRUE((expected) == (actual)) << FirstDifference((expected), (actual))

// Fifty characters are more than the 47 the top table shows, so this text is cut there but whole
// in the list. The 64 of the next one fill the description field: 12 for the name, a blank, 5 for
// the size, K and a blank make 20, and 20 + 64 = 84.
const std::string kFifty = "A description of fifty characters, cut in the top.";
const std::string kSixtyFour = "Sixty-four characters of description make the file line 84 long.";

// Each title is centred in 80 columns with the half rounded down: the two of 15 characters get (80
// - 15) / 2 = 32 blanks, the date line of 33 gets 23.
std::string Titles() {
  return L(Blanks(32) + "Quorix Test BBS") + L(Blanks(32) + "SysOp: Jane Doe") +
         L(Blanks(23) + "This Listing Created On: 7/4/1993");
}

// The heading has a fixed indent of 23 blanks and is not centred, so the helper serves a title of
// any length.
std::string AreaHeading(const std::string& title) {
  return L() + L(Blanks(23) + title) + L() + L() + L("File Name     Size  File Description") +
         L("------------- ----- " + Repeat('-', 59));
}

// The totals lines with their number fields as written (megabytes in 7 columns).
std::string AreaTotals(const std::string& area, const std::string& downloads,
                       const std::string& files, const std::string& megs) {
  // Callers pass the numbers already padded, so that the width of a field is part of what is
  // compared. The block ends with a form feed on a line of its own, which sends the next area's
  // heading to a new page.
  return L() + L() + L(Blanks(30) + "Totals for area: " + area) +
         L(Blanks(30) + "Total Downloads: " + downloads) + L(Blanks(30) + "Total Files    : " + files) +
         L(Blanks(30) + "Total Megs     : " + megs) + L("\f");
}

// The system totals (megabytes in 8 columns); the closing block follows.
std::string GrandTotals(const std::string& downloads, const std::string& files,
                        const std::string& megs) {
  // The 32 blanks before the system name centre its 15 characters; another name would need another
  // indent.
  return L(Blanks(29) + "Grand File Totals for:") + L(Blanks(32) + "Quorix Test BBS") + L() +
         L(Blanks(28) + "Total System Downloads: " + downloads) +
         L(Blanks(28) + "Total System Files    : " + files) +
         L(Blanks(28) + "Total System Megs     : " + megs) + L() + L();
}

// The wording comes from the constants of the code under test but the indents are written out, so
// a reworded credit still passes as long as its indent stays the same.
std::string Closing() {
  return L(Blanks(38) + "Quorix v4.0") + L(Blanks(22) + std::string(kListCreditSentence)) +
         L(Blanks(41) + "- by -") + L(Blanks(39) + std::string(kListFirstAuthor)) +
         L(Blanks(43) + "&") + L(Blanks(36) + std::string(kListSecondAuthor));
}

// Two selected areas, one area switched 2, a passed-over record, a record 0
// that looks like a file, and a file with more than 32767 downloads.
void TwoAreaCatalogue(CatalogueFixture& f) {
  // The expected rows cut these texts at 47 characters and rely on the 64 filling the field, so
  // their lengths are checked before use. ASSERT_ macros return from the function they stand in,
  // which is why this helper returns nothing.
  ASSERT_EQ(kFifty.size(), 50u);
  ASSERT_EQ(kSixtyFour.size(), 64u);
  f.area_names = {"Utilities", "Games", "Unused"};
  f.Select(1);
  f.Select(2);
  f.Select(3, 2);
  f.files = {
      Rec("ZIP.EXE", 2560, 2, 7, kFifty),                      // record 2
      Rec("B.ZIP", 1535, 1, 3, kSixtyFour),                    // 3
      Rec("A.ZIP", 512, 1, 5, "First"),                        // 4
      Rec("SKIP.ZIP", 1000, 1, 100, "not a file", 1),          // 5: leading field set
      Rec("C.ZIP", 511, 3, 50, "area switch 2"),               // 6
      Rec("A.ZIP", 209715200, 1, 40000, "Big one"),            // 7: same key as 4, read later
      Rec("LONGNAME.ZIP", 1024000, 2, 1, "Twelve"),            // 8
  };
}

TEST(FileListBulletin, TwoAreasGolden) {
  CatalogueFixture f;
  TwoAreaCatalogue(f);
  ASSERT_TRUE(f.Run(false).ok());

  // Area 2's file is read first but listed second, and of the two A.ZIP the one read later comes
  // first. Area 1 holds 204800 + 0.5 + 1.499 kilobytes, which over 1000 is 204.80; area 2 holds
  // 2.5 + 1000, or 1.00. The system's megabytes come from the unrounded sum, 205804.499 / 1000 =
  // 205.80. Downloads are 5 + 3 + 40000 = 40008 and 7 + 1 = 8. Records 5 and 6 add nothing.
  const std::string expected =
      Titles() +
      AreaHeading("**  File Area 1-Utilities **") +
      L("A.ZIP        204800K Big one") +
      L("A.ZIP            1K First") +
      L("B.ZIP            1K " + kSixtyFour) +
      AreaTotals("1", "40008", "3", " 204.80") +
      AreaHeading("**  File Area 2-Games **") +
      L("LONGNAME.ZIP  1000K Twelve") +
      L("ZIP.EXE          3K " + kFifty) +
      AreaTotals("2", "8", "2", "   1.00") +
      GrandTotals("40016", "5", "  205.80") +
      Closing();
  EXPECT_BYTES(expected, f.List());
  EXPECT_FALSE(f.dir.Exists("TOPFILES.BBS"));
}

// With no file taken there is no area heading, yet one totals block is still written, for area 0
// and with zeros, before the system totals.
std::string EmptyCatalogueList() {
  return Titles() + AreaTotals("0", "0", "0", "   0.00") + GrandTotals("0", "0", "    0.00") +
         Closing();
}

TEST(FileListBulletin, OnlyRecordZeroGivesTheEmptyCatalogue) {
  CatalogueFixture f;
  f.area_names = {"Utilities"};
  f.Select(1);
  ASSERT_TRUE(f.Run(false).ok());
  EXPECT_BYTES(EmptyCatalogueList(), f.List());
}

TEST(FileListBulletin, NoSelectedAreaGivesTheEmptyCatalogue) {
  CatalogueFixture f;
  f.area_names = {"Utilities"};
  // The file is sound and its area has a name, but no switch is set: selection alone decides, and
  // the list must equal that of a catalogue without files.
  f.files = {Rec("A.ZIP", 100, 1, 5, "x")};
  ASSERT_TRUE(f.Run(true).ok());
  EXPECT_BYTES(EmptyCatalogueList(), f.List());
}

TEST(FileListBulletin, SizeFieldRoundsHalvesUpAndGrows) {
  // Kilobytes are size / 1024, halves rounded away from zero: 2560 is 2.5 and gives 3, 1535 is
  // 1.499 and gives 1, -512 is -0.5 and gives -1. A negative size that rounds to zero keeps its
  // sign, as -100 does. Five columns are the least width; 2147483647 rounds up to 2097152 and
  // takes seven.
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {2560, "    3"}, {1535, "    1"}, {512, "    1"}, {511, "    0"}, {0, "    0"},
      {209715200, "204800"}, {-2560, "   -3"}, {-100, "   -0"}, {-512, "   -1"},
      {2147483647, "2097152"}, {-2147483647 - 1, "-2097152"},
  };
  for (const auto& [size, field] : cases) {
    ListedFile file;
    file.name = "FILE.ZIP";
    file.size = size;
    file.description = "d";
    // The text already in the string shows that AppendFileLine adds to it without clearing it, and
    // the expected line shows that it adds no CR LF.
    std::string line = "kept ";
    AppendFileLine(line, file);
    EXPECT_EQ(line, "kept FILE.ZIP     " + field + "K d") << size;
  }
}

// The integer size column gives the general fixed-point form's text for every
// size: around each multiple of 512 bytes, and spread over the whole range.
TEST(FileListBulletin, SizeFieldEqualsTheFixedPointForm) {
  // Odd multiples of 512 are the half kilobytes where the rounding turns, so three bytes on either
  // side cover both outcomes. The sizes are 64-bit so that the loops can step past the largest
  // 32-bit value without overflow.
  std::vector<std::int64_t> sizes;
  for (std::int64_t centre = -8192; centre <= 8192; centre += 512) {
    for (std::int64_t d = -3; d <= 3; ++d) sizes.push_back(centre + d);
  }
  for (std::int64_t size = -2147483648LL; size <= 2147483647LL; size += 999983) sizes.push_back(size);
  // 2147483136 is exactly 2097151.5 kilobytes and rounds up to 2097152; one byte less rounds down
  // to 2097151.
  for (std::int64_t size : {2147483647LL, 2147483136LL, 2147483135LL, -2147483648LL}) sizes.push_back(size);
  for (const std::int64_t size : sizes) {
    const auto value = static_cast<std::int32_t>(size);
    EXPECT_EQ(SizeField(value), FormatFixed(Kilobytes(value), 5, 0)) << size;
  }
}

// The line's three forms (its length, written in place, appended) agree
// byte for byte on awkward files: names of 0, 12 and 13+ characters, empty
// and full descriptions, sizes that widen the column or are negative, bytes
// of every kind in the texts.
TEST(FileListBulletin, TheFileLineFormsAgree) {
  // The cases below hold string views, so these strings must outlive the loop. The length 5 is
  // given because the text starts with a zero byte, at which a plain literal would end.
  const std::string full(64, 'd');
  const std::string twelve = "ABCDEFGH.ZIP";
  const std::string odd("\x00\xFF\r\n\x1A", 5);
  const struct {
    std::string_view name;
    std::int32_t size;
    std::string_view description;
    std::string_view expected;  // without CR LF; empty: not checked
  } cases[] = {
      {"", 0, "", "                 0K "},
      {twelve, 1536, full, ""},
      {"THIRTEEN.CHAR", 2147483647, "x", "THIRTEEN.CHAR2097152K x"},
      {"A", -2147483647 - 1, "", "A            -2097152K "},
      {"B", -100, "neg", "B               -0K neg"},
      {odd, 209715200, odd, ""},
  };
  for (const auto& c : cases) {
    ListedFile file;
    file.name = c.name;
    file.size = c.size;
    file.description = c.description;
    std::string appended = "kept";
    AppendFileLine(appended, file);
    std::string put(FileLineSize(file) + 2 + 8, '#');  // room for the line and a margin that must stay
    // PutFileLine writes CR LF after the line and returns the place behind it, while FileLineSize
    // and AppendFileLine leave those two bytes out; hence the 2 added here and the shorter piece
    // compared with the appended text.
    char* const end = PutFileLine(put.data(), file);
    ASSERT_EQ(static_cast<std::size_t>(end - put.data()), FileLineSize(file) + 2) << c.name;
    EXPECT_EQ(put.substr(end - put.data()), std::string(8, '#')) << c.name;
    EXPECT_BYTES("kept" + put.substr(0, FileLineSize(file)), appended);
    EXPECT_EQ(put.substr(FileLineSize(file), 2), "\r\n") << c.name;
    if (!c.expected.empty()) {
      EXPECT_BYTES(std::string(c.expected), appended.substr(4));
    }
  }
}

// A file's totals are a fold of Add over its files; the system's a fold of
// Combine over the areas, its kilobytes the sum of the areas' sums.
TEST(FileListBulletin, TotalsFoldFilesIntoAreasAndAreasIntoTheSystem) {
  // Sizes count signed, 1024 and -2048 bytes giving 1 - 2 = -1 kilobyte, and the downloads pass
  // the 16 bits of one record: 65535 + 1 = 65536. The second area brings 0.5, so the system ends
  // at -0.5. Combining empty totals must change nothing.
  FileTotals first;
  first.Add(1024, 65535);
  first.Add(-2048, 1);
  FileTotals second;
  second.Add(512, 0);
  FileTotals system;
  system.Combine(first);
  system.Combine(second);
  system.Combine(FileTotals{});
  EXPECT_EQ(first.files, 2);
  EXPECT_EQ(first.downloads, 65536);
  EXPECT_DOUBLE_EQ(first.kilobytes, -1.0);
  EXPECT_EQ(system.files, 3);
  EXPECT_EQ(system.downloads, 65536);
  EXPECT_DOUBLE_EQ(system.kilobytes, -0.5);
}

// 65,540 files of 32,767 downloads each, in two areas: each area's total
// fits 31 bits, the system's does not and is written whole.
TEST(FileListBulletin, TheSystemDownloadTotalIsNotCutTo32Bits) {
  CatalogueFixture f;
  f.area_names = {"One", "Two"};
  f.Select(1);
  f.Select(2);
  // The areas alternate, so each gets 32,770 files and 32,770 * 32,767 = 1,073,774,590 downloads.
  // Twice that is 2,147,549,180, just above the signed 32-bit limit of 2,147,483,647.
  for (int i = 0; i < 65540; ++i) f.files.push_back(Rec("F.ZIP", 0, static_cast<std::uint16_t>(1 + i % 2), 32767));
  ASSERT_TRUE(f.Run(false).ok());
  const std::string list = f.List();
  EXPECT_NE(list.find(L(Blanks(30) + "Total Downloads: 1073774590")), std::string::npos);
  EXPECT_NE(list.find(L(Blanks(28) + "Total System Downloads: 2147549180")), std::string::npos);
  EXPECT_NE(list.find(L(Blanks(28) + "Total System Files    : 65540")), std::string::npos);
}

// The reading's rule for one record, on every kind of record.
TEST(CatalogueReading, UseOfRecordFollowsTheLeadingFieldTheSwitchAndTheEnd) {
  // The switch of area n stands at index n - 1.
  AreaSwitchBlock switches{};
  switches[0] = 1;    // area 1 selected
  switches[1] = 2;    // area 2: a switch that is not 1
  switches[998] = 1;  // area 999 selected
  const struct {
    std::uint32_t leading;
    unsigned area;
    bool last;
    RecordUse use;
  } cases[] = {
      {0, 1, false, RecordUse::kTaken},       {0, 999, false, RecordUse::kTaken},
      {0, 1, true, RecordUse::kTakenLast},    {0, 2, false, RecordUse::kNotSelected},
      {0, 3, true, RecordUse::kNotSelected},  {0, 0, false, RecordUse::kOutsideAreas},
      {0, 1000, false, RecordUse::kOutsideAreas}, {0, 65535, true, RecordUse::kOutsideAreas},
      {1, 1, false, RecordUse::kPassedOver},  {1, 1, true, RecordUse::kPassedOver},
      {0xFFFFFFFF, 0, false, RecordUse::kPassedOver},
  };
  // The cases also fix the order of the tests: a set leading field wins even where the area is
  // outside the range, as in the last case. Being the last record matters just for a taken one,
  // which becomes kTakenLast; the other uses stay as they are.
  for (const auto& c : cases) {
    EXPECT_EQ(UseOfRecord(c.leading, c.area, c.last, switches), c.use)
        << c.leading << " " << c.area << " " << c.last;
  }
  // Area 999 has a switch of its own: switched off, it is not selected, not outside.
  switches[998] = 0;
  EXPECT_EQ(UseOfRecord(0, 999, false, switches), RecordUse::kNotSelected);
}

TEST(FileListBulletin, AreaMegabytesAreKilobytesOverAThousand) {
  CatalogueFixture f;
  f.area_names = {"Big"};
  f.Select(1);
  // Each file is 1000 kilobytes, so the area has 3000 and 3000 / 1000 prints as 3.00. Dividing by
  // 1024 would print 2.93, so the two ways cannot be confused.
  f.files = {Rec("A", 1024000, 1), Rec("B", 1024000, 1), Rec("C", 1024000, 1)};
  ASSERT_TRUE(f.Run(false).ok());
  const std::string list = f.List();
  EXPECT_NE(list.find(L(Blanks(30) + "Total Megs     :    3.00")), std::string::npos) << list;
  EXPECT_NE(list.find(L(Blanks(28) + "Total System Megs     :     3.00")), std::string::npos) << list;
}

TEST(FileListBulletin, TitlesAreCentredAndNamesCutToTheirCapacity) {
  CatalogueFixture f;
  f.system_name = "A system name of thirty chars!" "XYZ";  // 33: the run keeps 30
  f.sysop_name = "Twenty Chars Sysop A";
  f.clock = FixedClock(0, CalendarDate{2024, 12, 31});
  ASSERT_TRUE(f.Run(false).ok());
  const std::string list = f.List();
  // The cut name has 30 characters and gets 25 blanks. The other two lines are odd in length, 27
  // and 35, and show the rounding down: 26.5 becomes 26 and 22.5 becomes 22. Centring the uncut 33
  // characters would give 23.
  const std::string expected = L(Blanks(25) + "A system name of thirty chars!") +
                               L(Blanks(26) + "SysOp: Twenty Chars Sysop A") +
                               L(Blanks(22) + "This Listing Created On: 12/31/2024");
  EXPECT_BYTES(expected, list.substr(0, expected.size()));
}

TEST(TopFilesBulletin, SmallCatalogueGolden) {
  CatalogueFixture f;
  TwoAreaCatalogue(f);
  ASSERT_TRUE(f.Run(true).ok());

  const std::string frame_end = " @1F@\xB3@07@";
  // Rows go by downloads from the highest down, whatever the area: 40000, 7, 5, 3, 1. The
  // passed-over file with 100 downloads and the one with 50 in the area switched 2 have no row. A
  // description is cut or filled to 47 columns, and the blank that starts frame_end follows it.
  std::string expected =
      L("@CLS@") +
      L(Blanks(15) + "  @0F@Top 15 Files Downloaded From Quorix Test BBS") +
      L("  @1F@\xD5" + Repeat(0xCD, 73) + "\xB8@07@") +
      L("  @1F@\xB3@1E@    File     Dnlds  Size                Description @1F@" + Blanks(21) +
        "\xB3@07@") +
      L("  @1F@\xC6" + Repeat(0xCD, 73) + "\xB5@07@") +
      L("  @1F@\xB3@1A@A.ZIP        @1E@40000@1E@204800K @1A@Big one" + Blanks(40) + frame_end) +
      L("  @1F@\xB3@1A@ZIP.EXE      @1E@    7@1E@    3K @1A@" + kFifty.substr(0, 47) + frame_end) +
      L("  @1F@\xB3@1A@A.ZIP        @1E@    5@1E@    1K @1A@First" + Blanks(42) + frame_end) +
      L("  @1F@\xB3@1A@B.ZIP        @1E@    3@1E@    1K @1A@" + kSixtyFour.substr(0, 47) + frame_end) +
      L("  @1F@\xB3@1A@LONGNAME.ZIP @1E@    1@1E@ 1000K @1A@Twelve" + Blanks(41) + frame_end);
  // Five files leave ten of the fifteen rows blank, each filled to the 73 columns between the
  // frame's sides.
  for (int empty = 0; empty < 10; ++empty) expected += L("  @1F@\xB3" + Blanks(73) + "\xB3@07@");
  expected += L("  @1F@\xD4" + Repeat(0xCD, 73) + "\xBE@07@") +
              L(Blanks(41) + std::string(kCreditLine)) + L("@PAUSE@");
  EXPECT_BYTES(expected, f.Top());
  // The file list is the same with or without the top files.
  CatalogueFixture without;
  TwoAreaCatalogue(without);
  ASSERT_TRUE(without.Run(false).ok());
  EXPECT_BYTES(without.List(), f.List());
}

TEST(TopFilesBulletin, ShowsTheFullUnsignedCountAndAnEmptyTableHasFifteenBlankRows) {
  CatalogueFixture f;
  f.area_names = {"Files"};
  f.Select(1);
  // Both counts would be negative as signed 16-bit numbers. The smaller one is read first, so
  // MAX.ZIP can come first in the table just by an unsigned comparison.
  f.files = {Rec("HALF.ZIP", 1024, 1, 32768, "half"), Rec("MAX.ZIP", 1024, 1, 65535, "max")};
  ASSERT_TRUE(f.Run(true).ok());
  const std::string top = f.Top();
  const std::size_t max = top.find("MAX.ZIP      @1E@65535@1E@");
  const std::size_t half = top.find("HALF.ZIP     @1E@32768@1E@");
  ASSERT_NE(max, std::string::npos) << top;
  ASSERT_NE(half, std::string::npos) << top;
  EXPECT_LT(max, half);
  EXPECT_NE(f.List().find(L(Blanks(30) + "Total Downloads: 98303")), std::string::npos);

  CatalogueFixture empty;
  ASSERT_TRUE(empty.Run(true).ok());
  std::string rows;
  for (int i = 0; i < 15; ++i) rows += L("  @1F@\xB3" + Blanks(73) + "\xB3@07@");
  // The rows are searched for together with the rules above and below them, so a table with
  // fourteen or sixteen blank rows would not match.
  EXPECT_NE(empty.Top().find(L("  @1F@\xC6" + Repeat(0xCD, 73) + "\xB5@07@") + rows +
                             L("  @1F@\xD4" + Repeat(0xCD, 73) + "\xBE@07@")),
            std::string::npos);
}

TEST(CatalogueRun, SelectionTakesOnlySwitchOneAreasWithAZeroLeadingField) {
  struct Case {
    const char* what;
    std::uint16_t area;
    std::uint8_t area_switch;  // of area 5
    std::uint32_t leading;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"switch 1", 5, 1, 0, true},
      {"switch 2", 5, 2, 0, false},
      {"switch 255", 5, 255, 0, false},
      {"switch 0", 5, 0, 0, false},
      {"leading field 1", 5, 1, 1, false},
      {"leading field high bit", 5, 1, 0x80000000u, false},
      {"area 0", 0, 1, 0, false},
      {"area 1000", 1000, 1, 0, false},
      {"area 65535", 65535, 1, 0, false},
  };
  for (const Case& c : cases) {
    CatalogueFixture f;
    f.switches.fill(1);  // every other area too, so only the area number decides for 0 and 1000
    // Index 4 is area 5. The cases with another area leave it at 1, so there the area number alone
    // keeps the file out.
    f.switches[4] = c.area_switch;
    f.files = {Rec("X.ZIP", 2048, c.area, 4, "x", c.leading)};
    ASSERT_TRUE(f.Run(true).ok()) << c.what;
    // The catalogue holds this one file, so its name in the text tells whether it was taken. Both
    // bulletins must agree, since they rest on the same selection.
    EXPECT_EQ(f.List().find("X.ZIP") != std::string::npos, c.taken) << c.what;
    EXPECT_EQ(f.Top().find("X.ZIP") != std::string::npos, c.taken) << c.what;
  }
}

TEST(CatalogueRun, PassedOverRecordsKeepTheRecordNumbersOfTakenOnes) {
  CatalogueFixture f;
  f.Select(1);
  // OK.ZIP is record 4, behind two records that are passed over. Numbering just the taken files
  // would make it record 2, and the listing, which reads records again by number, would print N1
  // in its place.
  f.files = {Rec("N1", 0, 1, 9, "", 7), Rec("N2", 0, 1, 9, "", 7), Rec("OK.ZIP", 1024, 1, 2, "ok"),
             Rec("N3", 0, 1, 9, "", 7)};
  ASSERT_TRUE(f.Run(true).ok());
  const std::string list = f.List();
  EXPECT_NE(list.find(L("OK.ZIP           1K ok")), std::string::npos) << list;
  EXPECT_EQ(list.find("N1"), std::string::npos);
  EXPECT_EQ(list.find("N3"), std::string::npos);
  EXPECT_NE(list.find(L(Blanks(28) + "Total System Files    : 1")), std::string::npos);
  EXPECT_NE(f.Top().find("@1A@OK.ZIP       @1E@    2@1E@"), std::string::npos);
}

// Screen column of scan-window column c.
constexpr int ScreenColumn(int c) { return 13 + c; }

// The bar is 20 cells wide, window columns 19 to 38 or screen columns 32 to 51. A marked cell
// differs from the others by its attribute, 0x70, while the character must be the same in all of
// them.
std::vector<int> MarkedCells(const Console& console, int screen_row) {
  std::vector<int> marked;
  for (int cell = 1; cell <= 20; ++cell) {
    const Cell& shown = console.CellAt(ScreenColumn(18 + cell), screen_row);
    EXPECT_EQ(shown.character, 0xB1) << cell;
    if (shown.attribute == 0x70) marked.push_back(cell);
  }
  return marked;
}

TEST(CatalogueRun, ProgressBarsMarkTheCellsOfTheValuesReached) {
  CatalogueFixture f;
  f.Select(1);
  for (const char* name : {"A", "B", "C", "D", "E"}) f.files.push_back(Rec(name, 100, 1));
  ASSERT_TRUE(f.Run(false).ok());
  EXPECT_EQ(f.console.RowText(10, ScreenColumn(10), ScreenColumn(18)), "Reading: ");
  EXPECT_EQ(f.console.RowText(11, ScreenColumn(10), ScreenColumn(18)), "Writing: ");
  // The cells are 20 * n / total, rounded. The catalogue has 6 records with record 0, so 1 to 4
  // give 3.3, 6.7, 10 and 13.3: cells 3, 7, 10 and 13. The last file adds no mark here. The list
  // has 5 lines to write, which gives every fourth cell up to 20.
  EXPECT_EQ(MarkedCells(f.console, 10), (std::vector<int>{3, 7, 10, 13}));
  EXPECT_EQ(MarkedCells(f.console, 11), (std::vector<int>{4, 8, 12, 16, 20}));
}

TEST(CatalogueRun, HidesAndRestoresTheCursorAndReadsHostFilesReadOnly) {
  CatalogueFixture f;
  f.Select(1);
  f.files = {Rec("A", 100, 1, 1)};
  const std::uint8_t before = f.file_system.record_open_mode();
  ASSERT_TRUE(f.Run(true).ok());
  // The run changes the cursor exactly twice, off and then on again.
  EXPECT_EQ(f.cursor_visible, (std::vector<bool>{false, true}));
  EXPECT_EQ(f.file_system.record_open_mode(), before);
  // Two opens are recorded even though the top files are asked for as well. Both ask for read
  // access alone, but under the deny-none mode, which lets other programs keep the files open; the
  // file system's own record mode is the same after the run as before.
  ASSERT_EQ(f.file_system.opened.size(), 2u);
  for (const auto& opened : f.file_system.opened) {
    EXPECT_EQ(opened.access, Access::kRead) << opened.path;
    EXPECT_EQ(opened.mode, open_mode::kReadWriteDenyNone) << opened.path;
  }
}

TEST(CatalogueRun, MalformedRecordsAreReadWithinTheirFields) {
  CatalogueFixture f;
  f.area_names = {"Games", "An area name of forty characters, cut.."};
  f.Select(2);
  f.Select(3);
  // Name and description fill their fields of 12 and 64. With a length byte that is too high, the
  // text must then end at the field's capacity, and bytes of the next field would show in the
  // line.
  f.files = {Rec("ABCDEFGHIJKL", 1024, 2, 1, std::string(64, 'D')), Rec("NONAME.ZIP", 1024, 3, 1, "x")};
  f.WriteCatalogue();
  // Length bytes above their fields: area name 200, file name 200, description 255.
  std::string areas = f.dir.ReadFile("filearea.dat");
  // Byte 303 is the length byte of area 2's name.
  areas[303] = static_cast<char>(200);
  f.dir.WriteFile("filearea.dat", areas);
  std::string records = f.dir.ReadFile("allfiles.dat");
  // The 297 bytes skipped are record 0, so the changed lengths belong to ABCDEFGHIJKL, the first
  // file.
  records[297 + file_offset::kName] = static_cast<char>(200);
  records[297 + file_offset::kDescription] = static_cast<char>(255);
  // A last record cut short is not a record.
  records += testing::FileRecordBytes(Rec("CUT.ZIP", 1024, 2, 1, "cut")).substr(0, 200);
  f.dir.WriteFile("allfiles.dat", records);

  // The catalogue is already on disk with its changes; writing it again would undo them.
  ASSERT_TRUE(f.Run(true, false).ok());
  const std::string list = f.List();
  EXPECT_NE(list.find(L(Blanks(23) + "**  File Area 2-An area name of forty characte **")), std::string::npos)
      << list;
  EXPECT_NE(list.find(L("ABCDEFGHIJKL     1K " + std::string(64, 'D'))), std::string::npos) << list;
  // Area 3 has no AreaRecord: an empty name.
  EXPECT_NE(list.find(L(Blanks(23) + "**  File Area 3- **")), std::string::npos) << list;
  EXPECT_EQ(list.find("CUT.ZIP"), std::string::npos);
  EXPECT_NE(list.find(L(Blanks(28) + "Total System Files    : 2")), std::string::npos);
}

TEST(CatalogueRun, AreaRecordsBeyondThe999thAreIgnored) {
  CatalogueFixture f;
  // Two records more than there are areas. They must neither stop the run nor disturb the name of
  // area 999.
  for (int area = 1; area <= 1001; ++area) f.area_names.push_back("Area " + std::to_string(area));
  f.Select(999);
  f.files = {Rec("LAST.ZIP", 1024, 999, 1, "x")};
  ASSERT_TRUE(f.Run(false).ok());
  EXPECT_NE(f.List().find(L(Blanks(23) + "**  File Area 999-Area 999 **")), std::string::npos);
}

TEST(CatalogueRun, FailuresEndTheRunWithTheirDosNumberAndKeepOnlyAFinishedList) {
  struct Case {
    const char* what;
    std::function<void(CatalogueFixture&)> arrange;
    int code;
    bool list_finished;  // the failure came after the list was closed
  };
  // The codes tell a file not found (2) from a directory not found (3) and from a read that ends
  // before its record does (100). Without its separator the home directory runs together with the
  // file name; the folder searched then exists but the file does not, hence 2 and not 3.
  const std::vector<Case> cases = {
      {"no filearea.dat",
       [](CatalogueFixture& f) { std::remove(f.dir.Host("filearea.dat").c_str()); }, 2, false},
      {"home directory missing", [](CatalogueFixture& f) { f.home_dir = f.Dir() + "missing/"; }, 3, false},
      {"home dir without separator",
       [](CatalogueFixture& f) { f.home_dir = f.dir.path(); }, 2, false},
      {"no allfiles.dat", [](CatalogueFixture& f) { f.files_path = f.Dir() + "none.dat"; }, 2, false},
      {"allfiles.dat empty", [](CatalogueFixture& f) { f.dir.WriteFile("allfiles.dat", ""); }, 100, false},
      {"allfiles.dat shorter than record 0",
       [](CatalogueFixture& f) { f.dir.WriteFile("allfiles.dat", std::string(100, 'x')); }, 100, false},
      {"top files directory missing",
       [](CatalogueFixture& f) { f.top_path = f.Dir() + "nodir/TOP.BBS"; }, 3, true},
  };
  for (const Case& c : cases) {
    CatalogueFixture f;
    f.Select(1);
    f.files = {Rec("A.ZIP", 100, 1, 1)};
    f.WriteCatalogue();
    // The change comes after the catalogue is written, as some cases remove or overwrite its
    // files, and before Run, which is told not to write them again.
    c.arrange(f);
    const Status status = f.Run(true, false);
    ASSERT_FALSE(status.ok()) << c.what;
    EXPECT_EQ(status.error().code, c.code) << c.what << ": " << status.error().Describe();
    // A list cut short by the failure never takes the list's place.
    if (c.list_finished) {
      // The top files are written once the list is closed, so their failure leaves a finished list
      // in place, recognised here by its titles.
      EXPECT_EQ(f.List().substr(0, Titles().size()), Titles()) << c.what;
    } else {
      EXPECT_FALSE(f.dir.Exists("FILES.LST")) << c.what;
    }
    // The cursor is never left off.
    if (!f.cursor_visible.empty()) {
      // The log is empty where the run failed before it touched the cursor; otherwise its last
      // entry must be the cursor turned on.
      EXPECT_TRUE(f.cursor_visible.back()) << c.what;
    }
  }
}

TEST(CatalogueRun, AFileListInAMissingDirectoryIsError3) {
  CatalogueFixture f;
  f.WriteCatalogue();
  // Called directly, with a list path of its own in place of the fixture's. The catalogue is whole
  // and the top files are off, so the list's directory is the one thing that can fail.
  const Status status = RunFileCatalogue(ReportServices{f.file_system, f.console, f.clock},
                                         {
                                             .home_dir = f.Dir(),
                                             .files_path = f.Dir() + "allfiles.dat",
                                             .list_path = f.Dir() + "nodir/FILES.LST",
                                             .top_path = f.TopPath(),
                                             .top_files = false,
                                             .area_switches = f.switches,
                                             .system_name = "BBS",
                                             .sysop_name = "Sysop",
                                         });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, 3);
}

}  // namespace
}  // namespace quorix
