#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "text/cp437.h"
#include "text/number_format.h"
#include "files/native_file_system.h"
#include "screen/backends.h"
#include "screen/progress_window.h"
#include "tests/support/bytes_file.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/quiet_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_workers.h"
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

constexpr std::string_view kUserFilePath = "BBS\\ALLUSERS.DAT";

// The ways a scan shares out its work: the number of workers, and whether the
// file reads at offsets (the workers read it) or only forward (read here).
struct Share {
  unsigned workers;
  bool at_offsets;
};
constexpr Share kShares[] = {{0, false}, {0, true}, {1, false}, {1, true},
                             {3, false}, {3, true}, {8, false}, {8, true}};

// Workers of each count in kShares, kept for a whole test.
class SharePools {
 public:
  Workers For(unsigned workers) {
    for (auto& [count, pool] : pools_) {
      if (count == workers) return pool->get();
    }
    return pools_.emplace_back(workers, std::make_unique<testing::TestWorkers>(WorkTuning{.workers = workers}))
        .second->get();
  }

 private:
  std::vector<std::pair<unsigned, std::unique_ptr<testing::TestWorkers>>> pools_;
};

// The user file as a file of each kind: over bytes, reading at offsets, or a
// memory file system's file, reading forward only.
std::unique_ptr<File> OpenUserFile(testing::MemoryFileSystem& files, const std::string& bytes, bool at_offsets,
                                   std::optional<std::uint64_t> failing_byte = std::nullopt) {
  if (at_offsets) return std::make_unique<testing::BytesFile>(std::string(kUserFilePath), bytes, failing_byte);
  files.AddFile(kUserFilePath, bytes);
  auto file = files.OpenHostFile(kUserFilePath);
  EXPECT_TRUE(file.ok());
  return file.ok() ? std::move(file).value() : nullptr;
}

void ClearRankings(UserRankings& rankings, int places) {
  rankings = UserRankings{};
  for (Ranking* ranking : {&rankings.callers, &rankings.writers, &rankings.uploaders, &rankings.downloaders}) {
    ClearRanking(*ranking, places);
  }
}

class UserScan : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenScanWindow(console_).ok()); }

  // Scans the file read forward with no workers, drawing every user for a
  // back end that sees the window, then in every share of kShares with no
  // back end, each from a fresh scan window: all must end alike; the fixture
  // keeps the result of the last share.
  void Scan(const std::string& bytes, std::uint16_t extension_count,
            const ExcludedUsersBlock& excluded = {}, int places = 10) {
    Console drawn_console(std::make_unique<testing::QuietBackend>());
    ASSERT_TRUE(drawn_console.BackEndSeesWindowWrites());
    ASSERT_TRUE(OpenScanWindow(drawn_console).ok());
    UserRankings drawn;
    ClearRankings(drawn, places);
    {
      testing::MemoryFileSystem files;
      const auto file = OpenUserFile(files, bytes, false);
      ASSERT_NE(file, nullptr);
      const Status status =
          ScanUserFile(*file, drawn_console, places, extension_count, ExcludedNames(excluded), drawn, Workers());
      ASSERT_TRUE(status.ok()) << status.error().Describe();
    }
    for (const Share share : kShares) {
      SCOPED_TRACE(std::to_string(share.workers) + " workers, " + (share.at_offsets ? "at offsets" : "forward"));
      ASSERT_TRUE(OpenScanWindow(console_).ok());
      ClearRankings(rankings_, places);
      testing::MemoryFileSystem files;
      const auto file = OpenUserFile(files, bytes, share.at_offsets);
      ASSERT_NE(file, nullptr);
      const Status status = ScanUserFile(*file, console_, places, extension_count, ExcludedNames(excluded),
                                         rankings_, pools_.For(share.workers));
      ASSERT_TRUE(status.ok()) << status.error().Describe();
      ExpectSameScan(drawn_console, drawn, console_, rankings_);
    }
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

  SharePools pools_;
  Console console_;
  UserRankings rankings_;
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

// Each ranking is entered against its own threshold: with one place, a user
// whose other three counts fill the other rankings high leaves room only in
// the one ranking where a later user's small count still enters; and a user
// tied with a full ranking's threshold stays out of it, though it enters
// another.
TEST_F(UserScan, EachRankingKeepsItsOwnThresholdAndTiesStayOut) {
  struct Case {
    const char* ranking;
    TestUser high;   // fills every ranking but one with 9
    TestUser small;  // 3 in that ranking only
    Ranking UserRankings::*which;
  };
  const Case cases[] = {
      {"callers", {"H", 0, 9, 9, 9}, {"S", 3, 0, 0, 0}, &UserRankings::callers},
      {"writers", {"H", 9, 0, 9, 9}, {"S", 0, 3, 0, 0}, &UserRankings::writers},
      {"uploaders", {"H", 9, 9, 0, 9}, {"S", 0, 0, 3, 0}, &UserRankings::uploaders},
      {"downloaders", {"H", 9, 9, 9, 0}, {"S", 0, 0, 0, 3}, &UserRankings::downloaders},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ranking);
    Scan(UserFile({c.high, c.small}, 0), 0, {}, 1);
    EXPECT_EQ((rankings_.*c.which).slots[0].name.str(), "S");
    for (Ranking UserRankings::*other : {&UserRankings::callers, &UserRankings::writers, &UserRankings::uploaders,
                                         &UserRankings::downloaders}) {
      if (other != c.which) {
        EXPECT_EQ((rankings_.*other).slots[0].name.str(), "H");
      }
    }
  }
  // T ties the two callers and enters only the uploaders.
  Scan(UserFile({{"A", 5}, {"B", 5}, {"T", 5, 0, 1, 0}}, 0), 0, {}, 2);
  EXPECT_EQ(Callers(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(rankings_.uploaders.slots[0].name.str(), "T");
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
  testing::TestWorkers workers(WorkTuning{.workers = 3});
  for (const std::optional<LogDetail> detail : {std::optional<LogDetail>(), std::optional(LogDetail::kConcise),
                                                std::optional(LogDetail::kTrace), std::optional<LogDetail>(),
                                                std::optional(LogDetail::kConcise), std::optional(LogDetail::kTrace)}) {
    // The first three with no workers, the others shared out.
    const Workers shared = screens.size() < 3 ? Workers() : workers.get();
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
      Console console(detail ? MakePlainLogBackend(out, *detail) : nullptr);
      ASSERT_TRUE(OpenScanWindow(console).ok());
      auto file = files.OpenHostFile(dir.Host("allusers.dat"));
      ASSERT_TRUE(file.ok());
      UserRankings rankings;
      ASSERT_TRUE(ScanUserFile(*file.value(), console, 10, 2, ExcludedNames({}), rankings, shared).ok());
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

// Ends one scan of the file in each share, the first with no workers drawing
// every user: every one must fail alike and stop at the same user.
void ExpectSameFailure(std::uint16_t extension_count,
                       const std::function<std::unique_ptr<File>(testing::MemoryFileSystem&, bool)>& open,
                       bool forward_only) {
  SharePools pools;
  Console drawn_console(std::make_unique<testing::QuietBackend>());
  ASSERT_TRUE(OpenScanWindow(drawn_console).ok());
  UserRankings drawn;
  testing::MemoryFileSystem drawn_files;
  const Status expected =
      ScanUserFile(*open(drawn_files, false), drawn_console, 10, extension_count, ExcludedNames({}), drawn, Workers());
  ASSERT_FALSE(expected.ok());
  for (const Share share : kShares) {
    if (forward_only && share.at_offsets) continue;
    SCOPED_TRACE(std::to_string(share.workers) + " workers, " + (share.at_offsets ? "at offsets" : "forward"));
    Console console;
    ASSERT_TRUE(OpenScanWindow(console).ok());
    UserRankings rankings;
    testing::MemoryFileSystem files;
    const Status status = ScanUserFile(*open(files, share.at_offsets), console, 10, extension_count,
                                       ExcludedNames({}), rankings, pools.For(share.workers));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Describe(), expected.error().Describe());
    ExpectSameScan(drawn_console, drawn, console, rankings);
  }
}

// 1500 users in 882-byte blocks: the reads do not fall on block edges; the
// file takes six reads.
std::string FailureUserFile() {
  std::vector<TestUser> users;
  for (int i = 0; i < 1500; ++i) users.push_back({"User " + std::to_string(i), static_cast<std::uint16_t>(i % 977)});
  return UserFile(users, 3);
}

TEST(UserScanFailure, EachFailedReadOfAForwardFileStopsAtTheSameUser) {
  const std::string bytes = FailureUserFile();
  // Read forward, the file takes six reads and a last that finds its end.
  for (int nth = 1; nth <= 7; ++nth) {
    SCOPED_TRACE("read " + std::to_string(nth));
    ExpectSameFailure(3, [&](testing::MemoryFileSystem& files, bool) {
      files.FailCall(testing::FileCall::kRead, kUserFilePath, nth, kReadBeyondEnd);
      return OpenUserFile(files, bytes, false);
    }, true);
  }
  // No eighth read: the scan ends well.
  testing::MemoryFileSystem files;
  files.FailCall(testing::FileCall::kRead, kUserFilePath, 8, kReadBeyondEnd);
  Console console;
  ASSERT_TRUE(OpenScanWindow(console).ok());
  UserRankings rankings;
  EXPECT_TRUE(ScanUserFile(*OpenUserFile(files, bytes, false), console, 10, 3, ExcludedNames({}), rankings,
                           Workers()).ok());
  EXPECT_EQ(rankings.users_ranked, 1500u);
}

TEST(UserScanFailure, AFailedReadAtOffsetsStopsAtTheSameUserAsReadForward) {
  const std::string bytes = FailureUserFile();
  const std::uint64_t step = 297 * 882;  // the whole blocks of one read
  for (const std::uint64_t failing_byte : {std::uint64_t{0}, std::uint64_t{1000}, step - 1, step, step + 881,
                                           2 * step + 10, 5 * step, std::uint64_t{bytes.size() - 1}}) {
    SCOPED_TRACE(failing_byte);
    ExpectSameFailure(3, [&](testing::MemoryFileSystem&, bool) -> std::unique_ptr<File> {
      return std::make_unique<testing::BytesFile>(std::string(kUserFilePath), bytes, failing_byte);
    }, false);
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
