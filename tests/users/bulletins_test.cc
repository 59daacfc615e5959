/*
 * Runs the user rankings end to end and compares the bulletins they write, byte for byte, with
 * text assembled here by hand. Each test builds user-file bytes, or none, and the fixture passes
 * them with its console, fixed clock and output paths to RunUserRankings, which writes into a
 * temporary directory. The helpers ahead of the fixture spell out frames, headings and empty rows,
 * so a change of layout must be made there as well. Console and paths are shared by all runs
 * within one test, and a test redirects output by assigning the path members before it runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/bulletin_writer.h"
#include "files/clock.h"
#include "files/native_file_system.h"
#include "screen/progress_window.h"
#include "tests/support/temp_dir.h"
#include "tests/users/user_file_builder.h"
#include "users/user_rankings.h"

namespace quorix {
namespace {

using testing::ExcludedBlock;
using testing::FirstDifference;
using testing::TestUser;
using testing::UserFile;

std::string Repeat(unsigned char byte, int count) { return std::string(count, static_cast<char>(byte)); }
std::string Blanks(int count) { return std::string(count, ' '); }
std::string Credit(int blanks) { return Blanks(blanks) + std::string(kCreditLine) + "\r\n"; }

// The callers bulletin around its rows (each row without its line end).
std::string CallersBulletin(const std::vector<std::string>& rows) {
  // The @..@ codes take no part in the widths: between its bars each half is 38 characters, in the
  // rules, the headings and the rows alike.
  std::string text = "@CLS@\r\n";
  text += "@1F@\xD5" + Repeat(0xCD, 38) + "\xD1" + Repeat(0xCD, 38) + "\xB8\r\n";
  text += "@1F@\xB3@1E@ Top 10 Callers           Times Called"
          "@1F@\xB3@1E@ Top 10 Message Writers    Number Msgs@1F@\xB3\r\n";
  text += "@1F@\xC6" + Repeat(0xCD, 38) + "\xD8" + Repeat(0xCD, 38) + "\xB5\r\n";
  for (const std::string& row : rows) text += row + "\r\n";
  text += "@1F@\xD4" + Repeat(0xCD, 38) + "\xCF" + Repeat(0xCD, 38) + "\xBE@07@\r\n";
  return text + Credit(40) + "@PAUSE@\r\n";
}

// Place is passed already padded to two characters. A half then has 1 + 2 + 2 characters for the
// place, 25 for the name and 7 for the count, 37 in all; the blank that follows it in a row makes
// the 38 of the frame.
std::string EmptyCallersHalf(std::string_view place) {
  return "@1F@\xB3 " + std::string(place) + ". @1A@" + Blanks(25) + "      0";
}

std::string EmptyCallersRow(std::string_view place) {
  return EmptyCallersHalf(place) + " " + EmptyCallersHalf(place) + " @1F@\xB3";
}

std::string TransfersBulletin(const std::vector<std::string>& rows) {
  // Column widths are 25, 10, 25 and 10, with the same joint byte at all three inner crossings.
  auto frame = [](unsigned char left, unsigned char line, unsigned char joint, unsigned char right) {
    return " @1F@" + Repeat(left, 1) + Repeat(line, 25) + Repeat(joint, 1) + Repeat(line, 10) +
           Repeat(joint, 1) + Repeat(line, 25) + Repeat(joint, 1) + Repeat(line, 10) +
           Repeat(right, 1) + "@07@\r\n";
  };
  std::string text = "@CLS@\r\n";
  text += frame(0xD5, 0xCD, 0xD1, 0xB8);
  // The literal must stay split before "Dls": D is a hex digit, so in one piece the compiler would
  // take it into the \xB3 escape.
  text += " @1F@\xB3     Top 10 Uploaders    \xB3Uls   Meg \xB3    Top 10 Downloaders   \xB3"
          "Dls   Meg \xB3@07@\r\n";
  text += frame(0xC6, 0xCD, 0xD8, 0xB5);
  for (const std::string& row : rows) text += row + "\r\n";
  text += frame(0xC0, 0xC4, 0xC1, 0xD9);
  return text + Credit(39) + "@PAUSE@\r\n";
}

// Unlike a callers half, this one carries no place number and ends with its own bar, so a row
// needs only the opening bar in front of two halves.
const std::string kEmptyTransfersHalf =
    "@1A@" + Blanks(25) + "@1F@\xB3@1E@   0@1E@   0.0@1F@\xB3";
// Has to be defined after kEmptyTransfersHalf, because strings at namespace scope are built in
// order of definition within a file.
const std::string kEmptyTransfersRow = " @1F@\xB3" + kEmptyTransfersHalf + kEmptyTransfersHalf + "@07@";

class UserRankingsRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenScanWindow(console_).ok()); }

  // The extension_count given here must be the one the file was built with, since it sets the
  // distance between records: with 2 items a block is 870 + 2 * 4 = 878 bytes.
  Status Run(const std::string& user_file, std::uint16_t extension_count,
             const ExcludedUsersBlock& excluded, bool top_up_dn, bool top_call) {
    dir_.WriteFile("allusers.dat", user_file);
    return RunWithPaths(dir_.Host("allusers.dat"), extension_count, excluded, top_up_dn, top_call);
  }

  // Writes no user file itself, so a test can name one that is missing or whose path is too long.
  // The 10 places match the "Top 10" headings and the ten rows expected.
  Status RunWithPaths(const std::string& user_path, std::uint16_t extension_count,
                      const ExcludedUsersBlock& excluded, bool top_up_dn, bool top_call) {
    return RunUserRankings(ReportServices{files_, console_, clock_}, {
                                                                    .places = 10,
                                                                    .extension_count = extension_count,
                                                                    .transfers_path = transfers_path_,
                                                                    .callers_path = callers_path_,
                                                                    .user_file_path = user_path,
                                                                    .excluded_users = excluded,
                                                                    .top_up_dn = top_up_dn,
                                                                    .top_call = top_call,
                                                                });
  }

  // Stays ahead of the two path members, whose initialisers call dir_.Host.
  testing::TempDir dir_;
  NativeFileSystem files_;
  Console console_;
  FixedClock clock_{0, CalendarDate{2024, 1, 1}};
  std::string transfers_path_ = dir_.Host("TOPUPDN.BBS");
  std::string callers_path_ = dir_.Host("TOPCALL.BBS");
};

// Skipped (lower case, excluded), cut, accented and extreme users.
std::vector<TestUser> SmallUserFile() {
  // The two users with 999 everywhere would take high places in every ranking if they were not
  // passed over. "ZZ Excluded" is passed over only when the test also puts that name in the
  // excluded block.
  return {
      {"Alice Smith", 42, 7, 3, 12, 1536, 52},
      {"Bob Jones", 65535, 0, 0, 10000, 0, 10240000},
      {"charlie low", 999, 999, 999, 999, 999, 999},
      {"ZZ Excluded", 999, 999, 999, 999, 999, 999},
      {"Abcdefghijklmnopqrstuvwxy", 32768, 120, 1, 1, 256, 51},
      {"Maximilian Oberhausenbergerstein", 5, 0, 2, 0, -1536, 0},
      {"\x8E" "rger", 1, 65535, 0, 0, 0, 0},
  };
}

TEST_F(UserRankingsRun, WritesBothBulletinsForASmallUserFile) {
  const Status status = Run(UserFile(SmallUserFile(), 2), 2, ExcludedBlock({"ZZ Excluded"}), true, true);
  ASSERT_TRUE(status.ok()) << status.error().Describe();

  // Counts are unsigned, so 32768 and 65535 rank at the top instead of turning negative. A count
  // of 0 takes no place: only three users wrote messages, so places 4 and 5 pair a caller with an
  // empty half.
  std::vector<std::string> callers_rows = {
      "@1F@\xB3  1. @1A@Bob Jones" + Blanks(16) + "  65535 @1F@\xB3  1. @1A@\x8E" "rger" + Blanks(20) +
          "  65535 @1F@\xB3",
      "@1F@\xB3  2. @1A@Abcdefghijklmnopqrstuvwxy  32768 @1F@\xB3  2. @1A@Abcdefghijklmnopqrstuvwxy"
      "    120 @1F@\xB3",
      "@1F@\xB3  3. @1A@Alice Smith" + Blanks(14) + "     42 @1F@\xB3  3. @1A@Alice Smith" +
          Blanks(14) + "      7 @1F@\xB3",
      "@1F@\xB3  4. @1A@Maximilian Oberhausenberg      5 " + EmptyCallersHalf(" 4") + " @1F@\xB3",
      "@1F@\xB3  5. @1A@\x8E" "rger" + Blanks(20) + "      1 " + EmptyCallersHalf(" 5") + " @1F@\xB3",
  };
  for (std::string_view place : {" 6", " 7", " 8", " 9", "10"}) callers_rows.push_back(EmptyCallersRow(place));
  const std::string expected_callers = CallersBulletin(callers_rows);
  const std::string callers = dir_.ReadFile("TOPCALL.BBS");
  EXPECT_EQ(callers, expected_callers) << FirstDifference(expected_callers, callers);

  // Order follows the number of files, not the megabytes. Kilobytes are divided by 1024 and
  // rounded to one decimal: 256 gives 0.3, 52 gives 0.1, 51 gives 0.0 and -1536 gives -1.5.
  // Numbers wider than their column are not cut, so Bob Jones's 10000 and 10000.0 make that row
  // two characters longer than the frame.
  std::vector<std::string> transfers_rows = {
      " @1F@\xB3@1A@Alice Smith" + Blanks(14) + "@1F@\xB3@1E@   3@1E@   1.5@1F@\xB3@1A@Bob Jones" +
          Blanks(16) + "@1F@\xB3@1E@10000@1E@10000.0@1F@\xB3@07@",
      " @1F@\xB3@1A@Maximilian Oberhausenberg@1F@\xB3@1E@   2@1E@  -1.5@1F@\xB3@1A@Alice Smith" +
          Blanks(14) + "@1F@\xB3@1E@  12@1E@   0.1@1F@\xB3@07@",
      " @1F@\xB3@1A@Abcdefghijklmnopqrstuvwxy@1F@\xB3@1E@   1@1E@   0.3@1F@\xB3"
      "@1A@Abcdefghijklmnopqrstuvwxy@1F@\xB3@1E@   1@1E@   0.0@1F@\xB3@07@",
  };
  // Fills the places nobody took, up to ten rows.
  transfers_rows.resize(10, kEmptyTransfersRow);
  const std::string expected_transfers = TransfersBulletin(transfers_rows);
  const std::string transfers = dir_.ReadFile("TOPUPDN.BBS");
  EXPECT_EQ(transfers, expected_transfers) << FirstDifference(expected_transfers, transfers);

  // The last counted user stands in the scan window.
  EXPECT_EQ(console_.RowText(kScanWindow.top, kScanWindow.left, kScanWindow.left + 13),
            "\x8E" "rger    \x8E" "rger");
}

TEST_F(UserRankingsRun, AnEmptyUserFileGivesEmptyRowsAndReplacesOldBulletins) {
  // Because whole files are compared, any tail of the old 5000 bytes left after the new text would
  // fail the test.
  dir_.WriteFile("TOPCALL.BBS", std::string(5000, 'x'));
  dir_.WriteFile("TOPUPDN.BBS", std::string(5000, 'x'));
  const Status status = Run("", 0, {}, true, true);
  ASSERT_TRUE(status.ok()) << status.error().Describe();

  std::vector<std::string> callers_rows;
  for (std::string_view place : {" 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", "10"}) {
    callers_rows.push_back(EmptyCallersRow(place));
  }
  const std::string expected_callers = CallersBulletin(callers_rows);
  const std::string callers = dir_.ReadFile("TOPCALL.BBS");
  EXPECT_EQ(callers, expected_callers) << FirstDifference(expected_callers, callers);

  const std::string expected_transfers = TransfersBulletin(std::vector<std::string>(10, kEmptyTransfersRow));
  const std::string transfers = dir_.ReadFile("TOPUPDN.BBS");
  EXPECT_EQ(transfers, expected_transfers) << FirstDifference(expected_transfers, transfers);
}

TEST_F(UserRankingsRun, WritesOnlyTheBulletinsSwitchedOn) {
  ASSERT_TRUE(Run(UserFile(SmallUserFile(), 0), 0, {}, false, true).ok());
  EXPECT_TRUE(dir_.Exists("TOPCALL.BBS"));
  EXPECT_FALSE(dir_.Exists("TOPUPDN.BBS"));

  // A fresh directory is needed because the first run's TOPCALL.BBS still stands in dir_ and would
  // defeat the check that none is written.
  testing::TempDir other;
  callers_path_ = other.Host("TOPCALL.BBS");
  transfers_path_ = other.Host("TOPUPDN.BBS");
  ASSERT_TRUE(Run(UserFile(SmallUserFile(), 0), 0, {}, true, false).ok());
  EXPECT_FALSE(other.Exists("TOPCALL.BBS"));
  EXPECT_TRUE(other.Exists("TOPUPDN.BBS"));
}

TEST_F(UserRankingsRun, FailuresEndTheRunWithTheirDosNumber) {
  // Nothing has written allusers.dat yet. The run must fail on it before it creates either
  // bulletin.
  Status status = RunWithPaths(dir_.Host("allusers.dat"), 0, {}, true, true);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, kFileNotFound);
  EXPECT_NE(status.error().path.find("allusers.dat"), std::string::npos);
  EXPECT_FALSE(dir_.Exists("TOPUPDN.BBS"));
  EXPECT_FALSE(dir_.Exists("TOPCALL.BBS"));

  // The folder itself is missing, which gives "path not found" rather than "file not found". The
  // user file is now present and empty, so the scan succeeds and the failure comes from the output
  // side.
  callers_path_ = dir_.Host("missing/TOPCALL.BBS");
  status = Run("", 0, {}, true, true);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, kPathNotFound);
  EXPECT_TRUE(dir_.Exists("TOPUPDN.BBS"));  // written before the callers bulletin
}

TEST_F(UserRankingsRun, TheUserFilePathIsCutTo67Characters) {
  const std::string prefix = dir_.path() + "/";
  // Pads the folder name so that the full path is exactly 67 characters: with a prefix of 20, 67 -
  // 20 - 13 gives 34 letters. The temporary directory's path must be short enough to leave room
  // for at least one.
  const std::string subdir(67 - prefix.size() - std::string("/allusers.dat").size(), 'd');
  dir_.WriteFile(subdir + "/allusers.dat", UserFile({{"Alice", 1}}, 0));
  const std::string path = prefix + subdir + "/allusers.dat";
  ASSERT_EQ(path.size(), 67u);
  // The X is character 68. No file of that longer name exists, so the run can succeed only if the
  // path is cut back to 67.
  const Status status = RunWithPaths(path + "X", 0, {}, false, true);
  EXPECT_TRUE(status.ok()) << status.error().Describe();
}

}  // namespace
}  // namespace quorix
