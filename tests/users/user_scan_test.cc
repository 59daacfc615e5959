#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "text/cp437.h"
#include "text/number_format.h"
#include "files/native_file_system.h"
#include "work/task_pool.h"
#include "screen/backends.h"
#include "screen/progress_window.h"
#include "tests/support/bytes_file.h"
#include "tests/support/quiet_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/users/user_file_builder.h"
#include "users/user_scan.h"

namespace quorix {
namespace {

using testing::ExcludedBlock;
using testing::TestUser;
using testing::UserFile;

TEST(PassedOver, AppliesTheSkipRules) {
  const std::string ten_slots[10] = {"Ann", "Ben", "Cid", "Dot", "Eve", "Fay", "Gus", "Hal", "Ida", "Jo"};
  std::vector<std::string_view> all_ten(std::begin(ten_slots), std::end(ten_slots));
  struct Case {
    std::string name;
    std::vector<std::string_view> excluded;
    std::size_t record_bytes;
    bool passed_over;
  };
  const std::string name25 = "Abcdefghijklmnopqrstuvwxy";
  const std::vector<Case> cases = {
      {"", {}, 870, true},
      {"Alice", {}, 870, false},
      {"alice", {}, 870, true},
      {"zed", {}, 870, true},
      {"`grave", {}, 870, false},  // 60h, just below a
      {"{brace", {}, 870, false},  // 7Bh, just above z
      {"9Lives", {}, 870, false},
      {"\x81" "ber", {}, 870, false},  // u umlaut
      {"\x8E" "rger", {}, 870, false},
      {"\xA4" "o", {}, 870, false},
      {"Sysop", {"Sysop"}, 870, true},
      {"SYSOP", {"Sysop"}, 870, false},
      {"sysop", {"SYSOP"}, 870, true},  // lower case first letter all the same
      {"Sysop ", {"Sysop"}, 870, false},
      {"Syso", {"Sysop"}, 870, false},
      {"Sysop", {"Ann", "", "Sysop"}, 870, false},  // the list ends at the empty slot
      {"Sysop", {"Ann", "Sysop"}, 870, true},
      {"Kim", all_ten, 870, false},
      {"Jo", all_ten, 870, true},
      {name25, {name25}, 870, true},
      {name25 + "z", {name25}, 870, false},  // compared in full, never cut
      {"Alice", {}, 869, true},
      {"Alice", {}, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PassedOver(c.name, ExcludedNames(ExcludedBlock(c.excluded)), c.record_bytes), c.passed_over)
        << "name '" << c.name << "', " << c.excluded.size() << " slots, " << c.record_bytes << " bytes";
  }
}

TEST(ExcludedNames, ALengthByteBeyondTheSlotIsKeptToIt) {
  // The slots as the settings file stores them: ten of 26 bytes from offset 44.
  std::vector<std::byte> settings(kSettingsRecordSize);
  const std::vector<std::string_view> slots = {"Ann", "Ben", "Cid", "Dot", "Eve", "Fay", "Gus", "Hal", "Ida", "Jo"};
  for (std::size_t slot = 0; slot < slots.size(); ++slot) PutPString(settings, 44 + 26 * slot, 25, slots[slot]);
  settings[44] = std::byte{200};
  settings[44 + 9 * 26] = std::byte{255};  // the last slot would reach past the block
  const ExcludedNames names(ParseSettingsRecord(settings).excluded_users);
  EXPECT_FALSE(names.Contains("Ann"));
  EXPECT_TRUE(names.Contains(std::string("Ann") + std::string(22, '\0')));
  EXPECT_TRUE(names.Contains("Ida"));
  EXPECT_TRUE(names.Contains(std::string("Jo") + std::string(23, '\0')));
}

// Two scans of the same file ended alike: the same scan window, cursor and
// Rankings, the same users counted.
void ExpectSameScan(const Console& a_console, const UserRankings& a, const Console& b_console,
                    const UserRankings& b) {
  for (int row = kScanWindow.top; row <= kScanWindow.bottom; ++row) {
    for (int column = kScanWindow.left; column <= kScanWindow.right; ++column) {
      ASSERT_EQ(a_console.CellAt(column, row), b_console.CellAt(column, row)) << column << "," << row;
    }
  }
  EXPECT_EQ(a_console.cursor_column(), b_console.cursor_column());
  EXPECT_EQ(a_console.cursor_row(), b_console.cursor_row());
  EXPECT_EQ(a.users_ranked, b.users_ranked);
  EXPECT_EQ(a.cut_short_record_bytes, b.cut_short_record_bytes);
  const auto same = [](const Ranking& x, const Ranking& y) {
    EXPECT_EQ(x.threshold, y.threshold);
    EXPECT_EQ(x.next_slot, y.next_slot);
    for (std::size_t slot = 0; slot < kRankingSlots; ++slot) {
      EXPECT_EQ(x.slots[slot].name.str(), y.slots[slot].name.str());
      EXPECT_EQ(x.slots[slot].counters, y.slots[slot].counters);
      EXPECT_EQ(x.slots[slot].kb_uploaded, y.slots[slot].kb_uploaded);
      EXPECT_EQ(x.slots[slot].kb_downloaded, y.slots[slot].kb_downloaded);
    }
  };
  same(a.callers, b.callers);
  same(a.writers, b.writers);
  same(a.uploaders, b.uploaders);
  same(a.downloaders, b.downloaders);
}

class UserScan : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenScanWindow(console_).ok()); }

  // Scans the file in turn, drawing every user for a back end that sees
  // the window, and shared out among workers for none, each from a fresh
  // scan window: both must end alike; the fixture keeps the shared-out result.
  void Scan(const std::string& bytes, std::uint16_t extension_count,
            const ExcludedUsersBlock& excluded = {}, int places = 10) {
    dir_.WriteFile("allusers.dat", bytes);
    Console in_turn_console(std::make_unique<testing::QuietBackend>());
    ASSERT_TRUE(in_turn_console.BackEndSeesWindowWrites());
    UserRankings in_turn;
    for (auto [console, rankings, pool] : {std::tuple(&in_turn_console, &in_turn, static_cast<TaskPool*>(nullptr)),
                                           std::tuple(&console_, &rankings_, &pool_)}) {
      ASSERT_TRUE(OpenScanWindow(*console).ok());
      auto file = files_.OpenHostFile(dir_.Host("allusers.dat"));
      ASSERT_TRUE(file.ok());
      *rankings = UserRankings{};
      for (Ranking* ranking : {&rankings->callers, &rankings->writers, &rankings->uploaders,
                               &rankings->downloaders}) {
        ClearRanking(*ranking, places);
      }
      const Status status = ScanUserFile(*file.value(), *console, places, extension_count,
                                         ExcludedNames(excluded), *rankings, pool);
      ASSERT_TRUE(status.ok()) << status.error().Describe();
    }
    ExpectSameScan(in_turn_console, in_turn, console_, rankings_);
  }

  // Names in the callers Ranking's slots, in slot order, up to the first empty one.
  std::vector<std::string> Callers() const {
    std::vector<std::string> names;
    for (const RankEntry& entry : rankings_.callers.slots) {
      if (entry.name.empty()) break;
      names.push_back(entry.name.str());
    }
    return names;
  }

  // The scan window's two lines, as they stand on the screen.
  std::string ScanLine(int line) const {
    return console_.RowText(kScanWindow.top + line - 1, kScanWindow.left, kScanWindow.right);
  }

  testing::TempDir dir_;
  NativeFileSystem files_;
  Console console_;
  UserRankings rankings_;
  TaskPool pool_{4};
};

std::string Line(std::string_view text) { return PadRight(text, kScanWindow.width()); }

TEST_F(UserScan, ShowsTheLastCountedNameAtColumnTenOfTheFirstLine) {
  const std::string long_name = "Bartholomew Maximilian Oberhausenberger the 3rd";  // 47 characters
  struct Case {
    std::vector<TestUser> users;
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {{{"Alice", 1}}, "Alice    Alice"},
      {{{"Alice", 1}, {"Bob", 1}}, "Bob      Bob"},
      {{{"Alice", 1}, {"bob", 1}, {"Sysop", 1}, {"", 1}}, "Alice    Alice"},
      // Counted and shown even with nothing to rank.
      {{{"Alice", 1}, {"Zero"}}, "Zero     Zero"},
      // Written in full from column 10, the name wraps and the line break scrolls
      // its last part up to the first line.
      {{{long_name, 1}}, long_name.substr(40)},
      {{}, ""},
  };
  for (const Case& c : cases) {
    Scan(UserFile(c.users, 0), 0, ExcludedBlock({"Sysop"}));
    EXPECT_EQ(ScanLine(1), Line(c.first_line));
    EXPECT_EQ(ScanLine(2), Line(""));
    EXPECT_EQ(console_.CellAt(kScanWindow.left, kScanWindow.top).attribute, kAttrWindow);
    ASSERT_TRUE(OpenScanWindow(console_).ok());
  }
}

class BlockSpacing : public UserScan, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(BlockSpacing, BlocksAreARecordAndTheExtensionItemsLong) {
  const std::uint16_t extension_count = GetParam();
  const std::string file = UserFile({{"Ann", 3}, {"Ben", 2}, {"Cid", 1}}, extension_count);
  ASSERT_EQ(file.size(), 3 * (870 + 4 * std::size_t{extension_count}));
  Scan(file, extension_count);
  EXPECT_EQ(Callers(), (std::vector<std::string>{"Ann", "Ben", "Cid"}));
  EXPECT_EQ(ScanLine(1), Line("Cid      Cid"));
}

INSTANTIATE_TEST_SUITE_P(ExtensionCounts, BlockSpacing, ::testing::Values(0, 3, 65535));

TEST_F(UserScan, AFileEndingInsideABlockCountsOnlyACompleteRecord) {
  struct Case {
    std::size_t cut;  // bytes of the last block left in the file
    std::vector<std::string> counted;
  };
  const std::vector<Case> cases = {
      {870 + 12, {"Ann", "Ben"}},  // whole block
      {870 + 5, {"Ann", "Ben"}},   // extension items cut short
      {870, {"Ann", "Ben"}},
      {869, {"Ann"}},  // the counts are all there, the record is not
      {5, {"Ann"}},
  };
  for (const Case& c : cases) {
    const std::string file = UserFile({{"Ann", 2}, {"Ben", 1}}, 3).substr(0, 882 + c.cut);
    Scan(file, 3);
    EXPECT_EQ(Callers(), c.counted) << c.cut;
  }
}

TEST_F(UserScan, AnEmptyFileLeavesEveryRankingEmpty) {
  Scan("", 0);
  for (const Ranking* ranking : {&rankings_.callers, &rankings_.writers, &rankings_.uploaders,
                                 &rankings_.downloaders}) {
    for (const RankEntry& entry : ranking->slots) {
      EXPECT_TRUE(entry.name.empty());
      EXPECT_EQ(entry.counters, (std::array<std::uint16_t, 4>{}));
    }
  }
  EXPECT_EQ(ScanLine(1), Line(""));
}

TEST_F(UserScan, EachRankingTakesOnlyUsersAboveItsThreshold) {
  // Three places: the three fives fill it, the next five does not enter, and the
  // six replaces the five stored last (no place held less than it); a user with
  // 0 never enters even with places free.
  Scan(UserFile({{"A", 5, 0, 0, 1},
                 {"B", 5, 0, 0, 0},
                 {"C", 5, 9, 0, 0},
                 {"D", 5, 0, 0, 0},
                 {"E", 6, 0, 0, 0}},
                0),
       0, {}, 3);
  EXPECT_EQ(Callers(), (std::vector<std::string>{"A", "B", "E"}));
  EXPECT_EQ(rankings_.callers.threshold, 5);
  EXPECT_EQ(rankings_.writers.slots[0].name.str(), "C");
  EXPECT_TRUE(rankings_.writers.slots[1].name.empty());
  EXPECT_TRUE(rankings_.uploaders.slots[0].name.empty());
  EXPECT_EQ(rankings_.downloaders.slots[0].name.str(), "A");
  // Each place holds the whole user.
  EXPECT_EQ(rankings_.writers.slots[0].times_called(), 5);
}

TEST_F(UserScan, AFullLengthNameIsShownInFullAndRankedCut) {
  const std::string name = "M" + std::string(254, 'x');
  Scan(UserFile({{name, 7}}, 0), 0);
  EXPECT_EQ(Callers(), (std::vector<std::string>{"M" + std::string(24, 'x')}));
  EXPECT_EQ(ScanLine(2), Line(""));
  EXPECT_NE(ScanLine(1), Line(""));
}

// The scan window's cells and the plain log's lines for names of every
// length: the trace has each shown name once (a name repeated at once adds
// nothing), the concise log has none, and the screen is the same with any
// back end.
TEST(UserScanLog, NamesOfEveryLengthInTheTraceAndOnTheScreen) {
  std::vector<TestUser> users;
  std::string expected_trace;
  for (std::size_t length = 1; length <= 255; ++length) {
    std::string name = "N";
    for (std::size_t i = 1; i < length; ++i) name.push_back(i % 7 == 0 ? ' ' : static_cast<char>('a' + i % 26));
    if (length % 50 == 0) name[length / 2] = '\x84';  // a code page 437 letter, two bytes in UTF-8
    users.push_back({name, 1});
    if (length % 60 == 0) users.push_back({name, 2});  // the same name again at once
    if (length % 40 == 0) users.push_back({"low" + name, 3});  // passed over: not shown
    expected_trace += Cp437ToUtf8(name) + "\n";
  }
  const std::string bytes = UserFile(users, 2);
  testing::TempDir dir;
  dir.WriteFile("allusers.dat", bytes);
  NativeFileSystem files;

  std::vector<std::string> logs;
  std::vector<ScreenCells> screens;
  TaskPool workers(3);
  for (const std::optional<LogDetail> detail : {std::optional<LogDetail>(), std::optional(LogDetail::kConcise),
                                                std::optional(LogDetail::kTrace), std::optional<LogDetail>(),
                                                std::optional(LogDetail::kConcise), std::optional(LogDetail::kTrace)}) {
    // The first three read in turn, the others shared out.
    TaskPool* const pool = screens.size() < 3 ? nullptr : &workers;
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
      Console console(detail ? MakePlainLogBackend(out, *detail) : nullptr);
      ASSERT_TRUE(OpenScanWindow(console).ok());
      auto file = files.OpenHostFile(dir.Host("allusers.dat"));
      ASSERT_TRUE(file.ok());
      UserRankings rankings;
      ASSERT_TRUE(ScanUserFile(*file.value(), console, 10, 2, ExcludedNames({}), rankings, pool).ok());
      EXPECT_EQ(rankings.users_ranked, users.size() - 6);
      ASSERT_TRUE(console.Finish().ok());
      screens.push_back(console.cells());
    }
    std::fflush(out);
    std::rewind(out);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, got);
    std::fclose(out);
    logs.push_back(text);
  }
  for (std::size_t way : {0, 3}) {
    EXPECT_EQ(logs[way + 1], "");
    EXPECT_EQ(logs[way + 2], expected_trace);
    for (std::size_t detail = 0; detail < 3; ++detail) EXPECT_EQ(screens[way + detail], screens[0]);
  }
}

// Many stretches of the file: names of every length and with control
// characters, users passed over, counts that move the thresholds, the file
// cut inside a record. The fixture's Scan compares the two ways.
TEST_F(UserScan, AFileOfManyStretchesEndsAlikeSharedOutAndInTurn) {
  std::mt19937 random(99);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ \x07\x08\x0A\x0D\x84\xDB";
  for (const std::uint16_t extension_count : {0, 1, 300}) {
    std::vector<TestUser> users;
    for (int i = 0; i < 2500; ++i) {
      TestUser user;
      const std::size_t length = random() % 5 == 0 ? random() % 256 : random() % 30;
      for (std::size_t k = 0; k < length; ++k) user.name.push_back(alphabet[random() % alphabet.size()]);
      if (i % 97 == 0) user.name = "Sysop";
      user.times_called = static_cast<std::uint16_t>(random() % 3000);
      user.messages_written = static_cast<std::uint16_t>(random() % 70000);
      user.uploads = static_cast<std::uint16_t>(random() % 50);
      user.downloads = static_cast<std::uint16_t>(random());
      user.kb_uploaded = static_cast<std::int32_t>(random());
      users.push_back(user);
    }
    const std::string file = UserFile(users, extension_count);
    const std::size_t block = 870 + 4 * std::size_t{extension_count};
    // The last block whole, its record cut short, its extension items cut short.
    for (const std::size_t last : {block, std::size_t{400}, std::size_t{870 + 2}}) {
      SCOPED_TRACE(std::to_string(extension_count) + " extension items, last block " + std::to_string(last));
      Scan(file.substr(0, file.size() - block + std::min(last, block)), extension_count, ExcludedBlock({"Sysop"}));
      EXPECT_GT(rankings_.users_ranked, 1000u);
    }
  }
}

TEST(UserScanFailure, AFailedReadStopsAtTheSameUserSharedOutAndInTurn) {
  std::vector<TestUser> users;
  for (int i = 0; i < 1500; ++i) users.push_back({"User " + std::to_string(i), static_cast<std::uint16_t>(i % 977)});
  const std::string bytes = UserFile(users, 3);  // 882-byte blocks: the reads do not fall on block edges
  TaskPool pool(4);
  for (const std::uint64_t failing_byte : {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{262144},
                                           std::uint64_t{262143}, std::uint64_t{700000}, std::uint64_t{bytes.size() - 1}}) {
    SCOPED_TRACE(failing_byte);
    // In turn drawing every user, and shared out drawing the last of each stretch.
    Console consoles[2] = {Console(std::make_unique<testing::QuietBackend>()), Console()};
    UserRankings rankings[2];
    Status statuses[2];
    for (int way = 0; way < 2; ++way) {
      ASSERT_TRUE(OpenScanWindow(consoles[way]).ok());
      testing::BytesFile file("BBS\\ALLUSERS.DAT", bytes, failing_byte);
      statuses[way] = ScanUserFile(file, consoles[way], 10, 3, ExcludedNames({}), rankings[way],
                                   way == 0 ? nullptr : &pool);
    }
    ASSERT_FALSE(statuses[0].ok());
    ASSERT_FALSE(statuses[1].ok());
    EXPECT_EQ(statuses[1].error().Describe(), statuses[0].error().Describe());
    ExpectSameScan(consoles[0], rankings[0], consoles[1], rankings[1]);
  }
}

TEST_F(UserScan, RandomBytesAreReadWithoutFault) {
  std::mt19937 random(4711);
  for (std::uint16_t extension_count : {0, 1, 7, 300}) {
    std::string bytes(5 * (870 + 4 * extension_count) + 123, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    Scan(bytes, extension_count);
  }
}

}  // namespace
}  // namespace quorix
