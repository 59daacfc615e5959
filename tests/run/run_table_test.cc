// Whole runs through RunQuorix over a small BBS held in memory: which files
// each run writes and what they hold, its exit code and its error line, with
// failures planted on single file operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalogue/file_list_bulletin.h"
#include "files/bulletin_writer.h"
#include "records/byte_reader.h"
#include "text/cp437.h"
#include "host/host_config.h"
#include "run/run_sequence.h"
#include "quorix_version.h"
#include "settings/settings_record.h"
#include "tests/activity/activity_fixtures.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/quiet_backend.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/users/user_file_builder.h"
#include "users/user_record.h"
#include "catalogue/catalogue_records.h"
#include "activity/node_stats.h"

namespace quorix {
namespace {

using testing::FileCall;
using testing::MemoryFileSystem;
using testing::QuietBackend;

// The length comes from the vector, not from a terminator, so records full of zero bytes keep
// their whole size as text.
std::string AsText(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The bulletins of a run with every report on, and a text that only that
// bulletin holds.
struct Bulletin {
  const char* path;
  // Matched case-sensitively, and it must be absent from the other six bulletins. "Node#" and
  // "Nodes" pass beside the "Node  Baud" heading of OUT\WHO.BBS because neither is a substring of
  // it. A new heading that contains another bulletin's mark breaks the first test.
  const char* mark;
};
// Listed in the order a run finishes them, which is also the order of the log lines. The paths
// must match those the SmallBbs constructor stores; NODE001 and NODE000 come from the activity
// directory and the prefix "NODE".
const Bulletin kBulletins[] = {
    {"OUT\\UPDN.BBS", "Top 10 Uploaders"},
    {"OUT\\CALLERS.BBS", "Top 10 Callers"},
    {"OUT\\NODE001.BBS", "Node#"},
    {"OUT\\NODE000.BBS", "Nodes"},
    {"OUT\\WHO.BBS", "Who Called Yesterday"},
    {"OUT\\FILES.TXT", "File Name     Size  File Description"},
    {"OUT\\TOPFILES.BBS", "Top 15 Files Downloaded From Test BBS"},
};

// The small BBS: two users, node 1 with one new call, one file area with one
// file, every report switched on.
struct SmallBbs {
  SmallBbs() {
    // SettingsFile supplies a whole file image, and the loop then clears just the leading settings
    // record. Paths and switches therefore start out empty or off, while the labels and node
    // statistics after the record stay as the fixture made them.
    settings = testing::SettingsFile(testing::TestLabels(), kNodeCount);
    for (std::size_t i = 0; i < kSettingsRecordSize; ++i) settings[i] = std::byte{0};
    PutPString(settings, settings_offset::kHomeDir, 67, "BBS\\");
    PutPString(settings, settings_offset::kActivityDir, 67, "OUT\\");
    PutPString(settings, settings_offset::kActivityPrefix, 5, "NODE");
    PutPString(settings, settings_offset::kListPath, 67, "OUT\\FILES.TXT");
    PutPString(settings, settings_offset::kTopPath, 67, "OUT\\TOPFILES.BBS");
    PutPString(settings, settings_offset::kTransfersPath, 67, "OUT\\UPDN.BBS");
    PutPString(settings, settings_offset::kCallersPath, 67, "OUT\\CALLERS.BBS");
    PutPString(settings, settings_offset::kWhoCalledPath, 67, "OUT\\WHO.BBS");
    // One byte per report, indexed by the enumerators. The loop needs kFileList to kWhoYest to be
    // consecutive, with no report outside that range.
    for (int flag = kFileList; flag <= kWhoYest; ++flag) settings[settings_offset::kReportFlags + flag] = std::byte{1};
    // The switch arrays count from zero: byte 0 is node 1 or area 1, so the tests that switch on
    // node 2 set kNodeSwitches + 1.
    settings[settings_offset::kNodeSwitches] = std::byte{1};
    settings[settings_offset::kAreaSwitches] = std::byte{1};
    // The file gets a copy of the bytes, so this has to come after the edits above. A test that
    // changes `settings` later must call StoreSettings again, or the run still reads the old
    // record.
    StoreSettings();

    std::vector<std::byte> host(kHostConfigRecordSize);
    PutPString(host, host_offset::kSysopFirstName, 15, "Jane");
    PutPString(host, host_offset::kSysopLastName, 15, "Doe");
    PutPString(host, host_offset::kSystemName, 30, "Test BBS");
    PutPString(host, host_offset::kFilesDir, 67, "BBS\\");
    PutPString(host, host_offset::kUsersDir, 67, "BBS\\");
    files.AddFile("BBS\\makewild.dat", AsText(host));

    // The first two numbers of each user are the calls and messages that ExpectedCallers shows: 50
    // and 3 for Alice, 5 and 0 for Bob.
    files.AddFile("BBS\\allusers.dat",
                  testing::UserFile({{"ALICE CALLER", 50, 3, 7, 1, 700, 100}, {"BOB LOADER", 5, 0, 1, 20, 10, 4000}},
                                    0));
    files.AddFile("BBS\\filearea.dat", testing::AreaRecordBytes("Games"));
    // Record 0 has to be present but is not listed: RECORD0.ZIP appears in no expected text and
    // the totals count one file. DOOM.ZIP is 2048 bytes in area 1 with 9 downloads, which the list
    // shows as 2K and "Total Downloads: 9".
    files.AddFile("BBS\\allfiles.dat", testing::FileRecordBytes(testing::Rec("RECORD0.ZIP")) +
                                           testing::FileRecordBytes(testing::Rec("DOOM.ZIP", 2048, 1, 9, "Shooter")));
    // The call is dated 15 March 1991, one day before the clock that Run sets, so it belongs in
    // the who-called-yesterday bulletin. Moving either date without the other empties that table.
    files.AddFile("BBS\\Activity.001",
                  testing::LogText({"Node 1 activity log", "-----", "14:05 John Smith [1] - Springfield, IL at 2400 03-15-91",
                                    "14:06 Downloaded GAME.ZIP Zmodem (CPS = 230)", "-----"}));
    files.AddDirectory("OUT");
  }

  // Puts the settings file back after a change to `settings`.
  void StoreSettings() { files.AddFile("QUORIXNT.CFG", AsText(settings)); }

  int Run(const std::vector<std::string>& arguments = {}) {
    Console console(std::make_unique<QuietBackend>());
    FixedClock clock(PackDateTime(1991, 3, 16, 6, 0, 0), CalendarDate{1991, 3, 16});
    clock.set_steady_step(std::chrono::milliseconds(100));  // each reading of the steady clock
    std::FILE* errors = std::tmpfile();
    std::FILE* lines = std::tmpfile();
    std::FILE* warnings = std::tmpfile();
    RunLog log(clock, RunLogStreams{.lines = lines, .warnings = warnings, .hold_warnings = hold_warnings});
    Platform platform{files, console, clock, errors, &log};
    platform.work = work;
    const int code = RunQuorix(arguments, platform);
    error_line = ReadAll(errors);
    log_text = ReadAll(lines);
    warning_text = ReadAll(warnings);
    return code;
  }

  static std::string ReadAll(std::FILE* file) {
    // Rewinding also makes the switch from writing to reading valid: C requires a flush or a
    // repositioning between the two on one stream, and buffered output would otherwise be missed.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    // Closing a tmpfile stream deletes its file, so each stream can be read once.
    std::fclose(file);
    return text;
  }

  std::vector<std::byte> settings;
  bool hold_warnings = false;  // as when the window holds the terminal
  std::optional<WorkTuning> work;  // none: as a real run sizes the workers
  // Holds the inputs and receives the outputs. Files planted with AddFile do not count as written;
  // WrittenFiles reports what the run itself changed.
  MemoryFileSystem files;
  std::string error_line;
  std::string log_text;      // the run's log lines
  std::string warning_text;  // its warnings
};

// Bulletins and logs use CR LF line ends; with no argument this gives an empty line.
std::string Line(std::string_view text = {}) { return std::string(text) + "\r\n"; }
std::string Blanks(std::size_t count) { return std::string(count, ' '); }
// Taking an unsigned char lets CP437 codes such as 0xCD be passed as they are, whether or not
// plain char is signed.
std::string Times(unsigned char byte, std::size_t count) { return std::string(count, static_cast<char>(byte)); }

// The file list of the small BBS, written out from the listing rules: centred
// title lines, area 1's heading, its one file line and totals, the grand
// totals and the closing block.
std::string ExpectedFileList() {
  // The layout is spelled out by hand, so a change in the list's format shows up as a difference
  // here. The credit sentence and author lines come from the shared constants and follow them.
  std::string text;
  text += Line(Blanks(36) + "Test BBS");                            // 40 - 8 / 2
  text += Line(Blanks(32) + "SysOp: Jane Doe");                     // 40 - ceil(15 / 2)
  text += Line(Blanks(23) + "This Listing Created On: 3/16/1991");  // 40 - 34 / 2
  text += Line();
  text += Line(Blanks(23) + "**  File Area 1-Games **");
  text += Line();
  text += Line();
  text += Line("File Name     Size  File Description");
  // The columns are 13, 5 and 59 wide with single spaces between, 79 in all, so descriptions start
  // after 13 + 1 + 5 + 1 = 20 characters.
  text += Line(Times('-', 13) + " " + Times('-', 5) + " " + Times('-', 59));
  // The split literals are the fields: name padded to 13, size right-aligned in 5, then "K ". They
  // add up to 20, which puts the description under its heading. The size is 2048 / 1024 = 2.
  text += Line("DOOM.ZIP     " "    2" "K " "Shooter");
  text += Line();
  text += Line();
  text += Line(Blanks(30) + "Totals for area: 1");
  text += Line(Blanks(30) + "Total Downloads: 9");
  text += Line(Blanks(30) + "Total Files    : 1");
  text += Line(Blanks(30) + "Total Megs     :    0.00");  // 2 KB / 1000
  // The form feed stands on a line of its own between the area's totals and the grand totals. With
  // a single area, both blocks carry the same figures.
  text += Line("\f");
  text += Line(Blanks(29) + "Grand File Totals for:");
  text += Line(Blanks(36) + "Test BBS");
  text += Line();
  text += Line(Blanks(28) + "Total System Downloads: 9");
  text += Line(Blanks(28) + "Total System Files    : 1");
  // The grand total's figure has 9 columns after the colon where the area's has 8, hence one more
  // space than above.
  text += Line(Blanks(28) + "Total System Megs     :     0.00");
  text += Line();
  text += Line();
  // A literal, unlike the version in the log lines, which follows kVersion.
  text += Line(Blanks(38) + "Quorix v4.0");
  text += Line(Blanks(22) + std::string(kListCreditSentence));
  text += Line(Blanks(41) + "- by -");
  text += Line(Blanks(39) + std::string(kListFirstAuthor));
  text += Line(Blanks(43) + "&");
  text += Line(Blanks(36) + std::string(kListSecondAuthor));
  return text;
}

// The callers bulletin of the small BBS: Alice and Bob rank by calls, only
// Alice by messages (Bob wrote none, and a count of 0 never enters).
std::string ExpectedCallers() {
  // One half of a table row. Without the @..@ codes it is 1 bar, 1 space, 2 for the place, 2 for
  // ". ", 25 for the name and 7 for the count: 38 columns, and the space added by the caller makes
  // 39, matching a corner plus 38 line characters. A name over 25 or a count over 7 characters
  // would make the unsigned subtraction wrap and the string constructor throw.
  const auto half = [](int place, const std::string& name, const std::string& count) {
    return "@1F@\xB3 " + std::string(place < 10 ? " " : "") + std::to_string(place) + ". @1A@" + name +
           Blanks(25 - name.size()) + Blanks(7 - count.size()) + count;
  };
  std::string text = Line("@CLS@");
  text += Line("@1F@\xD5" + Times(0xCD, 38) + "\xD1" + Times(0xCD, 38) + "\xB8");
  text += Line("@1F@\xB3@1E@ Top 10 Callers           Times Called@1F@\xB3@1E@ Top 10 Message Writers    Number Msgs"
               "@1F@\xB3");
  text += Line("@1F@\xC6" + Times(0xCD, 38) + "\xD8" + Times(0xCD, 38) + "\xB5");
  text += Line(half(1, "ALICE CALLER", "50") + " " + half(1, "ALICE CALLER", "3") + " @1F@\xB3");
  // Places without an entry are still printed, with a blank name and the count 0. Bob's 0 messages
  // therefore leave place 2 on the right looking like the unused places below it.
  text += Line(half(2, "BOB LOADER", "5") + " " + half(2, "", "0") + " @1F@\xB3");
  // The table keeps its ten rows however few users rank. Place 10 takes both digits, so `half`
  // drops the leading space there.
  for (int place = 3; place <= 10; ++place) text += Line(half(place, "", "0") + " " + half(place, "", "0") + " @1F@\xB3");
  text += Line("@1F@\xD4" + Times(0xCD, 38) + "\xCF" + Times(0xCD, 38) + "\xBE@07@");
  text += Line(Blanks(40) + std::string(kCreditLine));
  text += Line("@PAUSE@");
  return text;
}

// The who-called bulletin of the small BBS: node 1's one call, from a record
// that had counted nothing yet.
std::string ExpectedWhoCalled() {
  const std::string frame_end = "@07@";
  std::string text = Line("@CLS@");
  text += Line(Blanks(30) + "@0F@ Who Called Yesterday");
  // The frame is 73 columns wide inside. The call row fills it exactly: 3 + 7 + 1 + 24 + 1 + 24 +
  // 4 + 8 + 1 = 73, where the single ones are separating spaces.
  const std::string top = Line(" @1F@\xD5" + Times(0xCD, 73) + "\xB8" + frame_end);
  const std::string rule = Line(" @1F@\xC6" + Times(0xCD, 73) + "\xB5" + frame_end);
  text += top;
  // The headings sit over the row's fields: "Who" starts at column 11 (3 + 7 + 1) and "From" at
  // column 36 (11 + 24 + 1), counted from 0 inside the frame.
  text += Line(" @1F@\xB3@1A@ New Time  Who" + Blanks(22) + "From" + Blanks(21) + "Node  Baud @1F@ \xB3" + frame_end);
  text += rule;
  // Mark in 3, time in 7, name in 24, location in 24, node in 4, baud in 8.
  text += Line(" @1F@\xB3@1E@" + Blanks(3) + "  14:05" + " " + "John Smith" + Blanks(14) + " " + "Springfield, IL" +
               Blanks(9) + "   1" + "    2400" + " " + "@1F@\xB3@07@");
  text += rule;
  // John Smith is counted as a call but not as a new user, so the mark field in the row above is
  // blank and the first number is 0. This text is 73 columns wide too.
  text += Line(" @1F@\xB3@1A@           There were   0 new users yesterday from   1 calls.            @1F@\xB3@07@");
  text += Line(" @1F@\xD4" + Times(0xCD, 73) + "\xBE" + frame_end);
  text += Line(Blanks(38) + std::string(kCreditLine));
  text += Line("@PAUSE@");
  return text;
}

TEST(RunTable, EveryBulletinLandsAtItsOwnPath) {
  SmallBbs bbs;
  // ASSERT, because the comparisons below say nothing useful about a run that stopped early; the
  // error line is printed as the reason.
  ASSERT_EQ(bbs.Run(), kExitNormal) << bbs.error_line;
  EXPECT_EQ(bbs.error_line, "");
  std::map<std::string, std::string> written = bbs.files.WrittenFiles();
  ASSERT_EQ(written.count("QUORIXNT.CFG"), 1u);  // node 1's record written back
  const std::string& settings = written["QUORIXNT.CFG"];
  // The full size shows that writing one node record back neither cut the file nor made it longer.
  ASSERT_EQ(settings.size(), kFullSettingsFileSize);
  const NodeStats node1 = DecodeNodeStats(std::as_bytes(std::span(settings.data() + NodeStatsOffset(1), kNodeStatsBytes)));
  EXPECT_EQ(node1.last_call, static_cast<std::int32_t>(PackDateTime(1991, 3, 15, 14, 5, 0)));
  // Index 1 receives the call made at 2400, and 230 is the CPS figure of its one download line.
  EXPECT_EQ(node1.baud_calls[1], 1);
  EXPECT_EQ(node1.baud_cps[1], 230);
  EXPECT_EQ(node1.activity_counts[0], 1);
  // With the settings file checked and removed, what remains must be exactly the bulletins, so a
  // stray output file fails the path comparison.
  written.erase("QUORIXNT.CFG");
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : written) paths.push_back(path);
  std::vector<std::string> expected_paths;
  for (const Bulletin& bulletin : kBulletins) expected_paths.push_back(bulletin.path);
  // `paths` comes from a std::map and is already in order, while kBulletins is in run order;
  // without the sort, equal sets would compare as different.
  std::sort(expected_paths.begin(), expected_paths.end());
  EXPECT_EQ(paths, expected_paths);
  for (const Bulletin& bulletin : kBulletins) {
    // A missing path yields an empty string here instead of stopping the test, and the mark check
    // then names the bulletin.
    const std::string& bytes = written[bulletin.path];
    EXPECT_NE(bytes.find(bulletin.mark), std::string::npos) << bulletin.path << " does not hold " << bulletin.mark;
    for (const Bulletin& other : kBulletins) {
      // Compared by address: both loops walk the same array by reference, so this skips just the
      // bulletin itself.
      if (&other == &bulletin) continue;
      EXPECT_EQ(bytes.find(other.mark), std::string::npos) << bulletin.path << " holds " << other.mark;
    }
  }
  // EXPECT_TRUE on the comparison, not EXPECT_EQ, so a failure prints the first difference and not
  // two whole bulletins.
  EXPECT_TRUE(written["OUT\\WHO.BBS"] == ExpectedWhoCalled())
      << testing::FirstDifference(ExpectedWhoCalled(), written["OUT\\WHO.BBS"]);
  EXPECT_NE(written["OUT\\TOPFILES.BBS"].find("DOOM.ZIP"), std::string::npos);
  EXPECT_TRUE(written["OUT\\FILES.TXT"] == ExpectedFileList())
      << testing::FirstDifference(ExpectedFileList(), written["OUT\\FILES.TXT"]);
  EXPECT_TRUE(written["OUT\\CALLERS.BBS"] == ExpectedCallers())
      << testing::FirstDifference(ExpectedCallers(), written["OUT\\CALLERS.BBS"]);
}

// Every share of the work the run can be given writes the same files and
// the same log as a run with no workers.
TEST(RunTable, EveryShareOfTheWorkWritesWhatARunWithoutWorkersWrites) {
  SmallBbs inline_bbs;
  inline_bbs.work = WorkTuning{.workers = 0};
  ASSERT_EQ(inline_bbs.Run(), kExitNormal) << inline_bbs.error_line;
  const std::map<std::string, std::string> expected = inline_bbs.files.WrittenFiles();
  const std::vector<WorkTuning> tunings = {
      {.workers = 1},
      {.workers = 3, .block_records = 1, .line_budget = 1},
      {.workers = 8, .block_records = 2, .line_budget = 64},
  };
  for (const WorkTuning& tuning : tunings) {
    SmallBbs bbs;
    bbs.work = tuning;
    ASSERT_EQ(bbs.Run(), kExitNormal) << bbs.error_line;
    EXPECT_TRUE(bbs.files.WrittenFiles() == expected) << tuning.workers << " workers";
    EXPECT_EQ(bbs.log_text, inline_bbs.log_text) << tuning.workers << " workers";
  }
}

// Each report switch alone, and the pairs that work together: the run
// writes exactly the bulletins those switches ask for, and the settings file
// only when it counts the calls.
TEST(RunTable, EachSwitchWritesItsOwnBulletinsOnly) {
  struct SwitchCase {
    std::vector<ReportFlag> on;
    std::vector<std::string> written;
  };
  const std::vector<SwitchCase> cases = {
      {{}, {}},
      {{kFileList}, {"OUT\\FILES.TXT"}},
      {{kFileList, kTopFiles}, {"OUT\\FILES.TXT", "OUT\\TOPFILES.BBS"}},
      {{kTopFiles}, {}},
      {{kTopUpDn}, {"OUT\\UPDN.BBS"}},
      {{kTopCall}, {"OUT\\CALLERS.BBS"}},
      {{kActLog}, {"OUT\\NODE001.BBS", "QUORIXNT.CFG"}},
      {{kActLog, kCombLog}, {"OUT\\NODE000.BBS", "OUT\\NODE001.BBS", "QUORIXNT.CFG"}},
      {{kCombLog}, {}},
      {{kWhoYest}, {"OUT\\WHO.BBS"}},
      {{kCombLog, kWhoYest}, {"OUT\\WHO.BBS"}},
  };
  for (const SwitchCase& c : cases) {
    SmallBbs bbs;
    for (int flag = kFileList; flag <= kWhoYest; ++flag) bbs.settings[settings_offset::kReportFlags + flag] = std::byte{0};
    std::string what;
    for (const ReportFlag flag : c.on) {
      bbs.settings[settings_offset::kReportFlags + flag] = std::byte{1};
      what += std::string(kReportFlagNames[flag]) + " ";
    }
    bbs.StoreSettings();
    ASSERT_EQ(bbs.Run(), kExitNormal) << what << bbs.error_line;
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : bbs.files.WrittenFiles()) paths.push_back(path);
    EXPECT_EQ(paths, c.written) << what;
  }
}

// The concise log of a whole run: the start line, one line per generator
// with its counts and the bulletins it wrote with their sizes, the closing
// line; every reading of the test clock moves it on by 0.1 s.
TEST(RunTable, TheLogSaysWhatEachReportDidInNumbers) {
  SmallBbs bbs;
  ASSERT_EQ(bbs.Run(), kExitNormal) << bbs.error_line;
  std::map<std::string, std::string> written = bbs.files.WrittenFiles();
  // Sizes are taken from the files actually written, so the test ties the log to the outputs
  // without fixing byte counts that change with the layout.
  const auto sized = [&](const char* path) {
    return std::string(path) + " (" + std::to_string(written[path].size()) + " bytes)";
  };
  const std::string version(kVersion);
  // The times follow from the steady clock's 100 ms step: a reading at the start, two around each
  // of the three generators and one at the end make 8 readings, so 7 steps or 0.7 s in all and 0.1
  // s per generator. An extra reading anywhere changes these numbers. The wall clock stands still,
  // so both timestamps are equal. Counts of one take the singular, as in "1 node" and "1 area".
  const std::string expected =
      "1991-03-16T06:00:00+00:00 Quorix " + version + " starts with settings file QUORIXNT.CFG\n" +
      "Top Up/Dn, Top Call: 2 users ranked; wrote " + sized("OUT\\UPDN.BBS") + ", " + sized("OUT\\CALLERS.BBS") +
      "; took 0.1 s\n" +
      "Act Log, Comb Log, Who Yest: 1 node processed, 1 call counted, 0 new users; wrote " +
      sized("OUT\\NODE001.BBS") + ", " + sized("OUT\\NODE000.BBS") + ", " + sized("OUT\\WHO.BBS") + "; took 0.1 s\n" +
      "File List, Top Files: 1 file listed in 1 area; wrote " + sized("OUT\\FILES.TXT") + ", " +
      sized("OUT\\TOPFILES.BBS") + "; took 0.1 s\n" +
      "1991-03-16T06:00:00+00:00 Quorix " + version + " done in 0.7 s: 7 bulletins written, no warnings\n";
  EXPECT_EQ(bbs.log_text, expected);
  EXPECT_EQ(bbs.warning_text, "");
}

struct WarningCase {
  const char* name;
  // Applied to a newly built BBS before its run. A change to `settings` takes effect only if it
  // also calls StoreSettings.
  std::function<void(SmallBbs&)> change;
  // Given without the "quorix: warning: " prefix and the line end, which the check adds; nullptr
  // means that the run must not warn at all.
  const char* warning;  // the whole of standard error's warnings
};

// The same log as the small BBS has, with `tail` after its closing rule, so the known call is
// still counted and only the tail can cause a warning.
std::string NodeLog(const std::string& tail) {
  return testing::LogText({"Node 1 activity log", "-----", "14:05 John Smith [1] - Springfield, IL at 2400 03-15-91",
                           "14:06 Downloaded GAME.ZIP Zmodem (CPS = 230)", "-----"}) +
         tail;
}

// Makes the settings say that node 1's calls were already counted up to `last_call`, which the run
// compares with the dates in the log. The other fields keep the defaults of NodeStats.
void SetLastCall(SmallBbs& bbs, PackedDateTime last_call) {
  NodeStats record;
  record.first_call = static_cast<std::int32_t>(PackDateTime(1991, 3, 1, 9, 0, 0));
  record.last_call = static_cast<std::int32_t>(last_call);
  testing::PutNodeRecord(bbs.settings, 1, record);
  bbs.StoreSettings();
}

// What the run meets and survives is one warning line each on standard
// error, and the run's outcome stays as it was.
TEST(RunTable, WarningsNameWhatWasSkippedAndWhy) {
  // Each case plants one flaw and expects one warning. In the end-of-file case "\x1A" is a
  // separate literal because a hex escape would otherwise swallow the digits after it; "14:30
  // more" plus CR LF gives the 12 bytes reported.
  const WarningCase cases[] = {
      {"node without a log",
       [](SmallBbs& bbs) {
         bbs.settings[settings_offset::kNodeSwitches + 1] = std::byte{1};
         bbs.StoreSettings();
       },
       "node 002: skipped, no activity log BBS\\Activity.002"},
      {"node without a record",
       [](SmallBbs& bbs) {
         bbs.settings[settings_offset::kNodeSwitches + 1] = std::byte{1};
         // Cutting at this offset leaves node 1's record whole and none of node 2's, so node 1 is
         // still processed. The offset is the 3528 that the warning gives as the record's first
         // byte.
         bbs.settings.resize(NodeStatsOffset(2));  // node 1's record is the last one
         bbs.StoreSettings();
         // Node 2 needs a log here, or the run would report the missing log instead of the missing
         // record.
         bbs.files.AddFile("BBS\\Activity.002", NodeLog(""));
       },
       "node 002: skipped, the settings file QUORIXNT.CFG ends before the node's statistics record "
       "(bytes 3528 to 3747)"},
      {"log shorter than the calls counted",
       [](SmallBbs& bbs) { SetLastCall(bbs, PackDateTime(1991, 3, 20, 8, 0, 0)); },
       "node 001: activity log BBS\\Activity.001 ends with a call of 1991-03-15T14:05, before the last call "
       "already counted (1991-03-20T08:00): was it cut short or replaced?"},
      {"log emptied",
       [](SmallBbs& bbs) {
         // The counted date equals the one call of the usual log, so the warning comes from the
         // log being empty and not from a later date.
         SetLastCall(bbs, PackDateTime(1991, 3, 15, 14, 5, 0));
         bbs.files.AddFile("BBS\\Activity.001", testing::LogText({"Node 1 activity log", "-----"}));
       },
       "node 001: activity log BBS\\Activity.001 holds no dated call, though calls up to 1991-03-15T14:05 were "
       "counted from it: was it cut short or replaced?"},
      {"text after the end-of-file mark",
       [](SmallBbs& bbs) { bbs.files.AddFile("BBS\\Activity.001", NodeLog("\x1A" "14:30 more\r\n")); },
       "node 001: activity log BBS\\Activity.001 has 12 bytes after its end-of-file mark (Ctrl-Z); they are not "
       "read"},
      {"an end-of-file mark that ends the file",
       [](SmallBbs& bbs) { bbs.files.AddFile("BBS\\Activity.001", NodeLog("\x1A")); }, nullptr},
      {"call block without a date",
       [](SmallBbs& bbs) {
         // "ab:cd" is no time of day, so this block is skipped and counted, while the valid block
         // before it keeps the node's results.
         bbs.files.AddFile("BBS\\Activity.001",
                           NodeLog(testing::LogText({"ab:cd Jane Roe [2] - Here at 2400 03-15-91", "-----"})));
       },
       "node 001: activity log BBS\\Activity.001: 1 call block without a valid date and time skipped"},
      {"user file cut short",
       [](SmallBbs& bbs) {
         // The 100 extra bytes are fewer than a whole user record, so both real users stay
         // readable in front of them.
         bbs.files.AddFile("BBS\\allusers.dat", *bbs.files.Contents("BBS\\allusers.dat") + std::string(100, 'X'));
       },
       "BBS\\allusers.dat ends 100 bytes into a user record; that record is skipped"},
      {"file records cut short",
       [](SmallBbs& bbs) {
         bbs.files.AddFile("BBS\\allfiles.dat", *bbs.files.Contents("BBS\\allfiles.dat") + std::string(10, '\0'));
       },
       "BBS\\allfiles.dat: the last 10 bytes are not a whole file record and are skipped"},
      {"file records outside the areas",
       [](SmallBbs& bbs) {
         // Areas 0 and 1000 lie just outside the range and make up the 2 in the warning. OFF.ZIP
         // names area 2, which is in range but not switched on, and so must not be counted.
         bbs.files.AddFile("BBS\\allfiles.dat", *bbs.files.Contents("BBS\\allfiles.dat") +
                                                    testing::FileRecordBytes(testing::Rec("NOAREA.ZIP", 1, 0)) +
                                                    testing::FileRecordBytes(testing::Rec("BIG.ZIP", 1, 1000)) +
                                                    testing::FileRecordBytes(testing::Rec("OFF.ZIP", 1, 2)));
       },
       "BBS\\allfiles.dat: 2 file records name an area outside 1 to 999 and are skipped"},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new BBS per case, because the change and the run both alter its files.
    SmallBbs bbs;
    c.change(bbs);
    EXPECT_EQ(bbs.Run(), kExitNormal);
    EXPECT_EQ(bbs.error_line, "");
    if (c.warning == nullptr) {
      EXPECT_EQ(bbs.warning_text, "");
      EXPECT_NE(bbs.log_text.find("no warnings\n"), std::string::npos) << bbs.log_text;
    } else {
      // Equality, not a search, so a second or repeated warning fails the case as well.
      EXPECT_EQ(bbs.warning_text, "quorix: warning: " + std::string(c.warning) + "\n");
      // Skipping a node or some records does not reduce the output: the usual seven bulletins are
      // still written.
      EXPECT_NE(bbs.log_text.find(": 7 bulletins written, 1 warning\n"), std::string::npos) << bbs.log_text;
    }
  }
}

// While the window holds the terminal, warnings wait for the end of the run,
// whichever way it ends.
TEST(RunTable, HeldWarningsComeOutAtTheEndOfTheRun) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "error exit" : "normal end");
    SmallBbs bbs;
    bbs.hold_warnings = true;
    bbs.settings[settings_offset::kNodeSwitches + 1] = std::byte{1};  // node 2 has no log
    bbs.StoreSettings();
    // The file list is written after the activity logs are processed, so the warning about node 2
    // is already waiting when this failure ends the run.
    if (fails) bbs.files.FailCall(FileCall::kWrite, "OUT\\FILES.TXT", 1, kDiskWriteError);
    EXPECT_EQ(bbs.Run(), fails ? int{kDiskWriteError} : int{kExitNormal});
    // The text is the same for both endings; the disk error goes to the separate error stream and
    // does not mix with the held warning.
    EXPECT_EQ(bbs.warning_text, "quorix: warning: node 002: skipped, no activity log BBS\\Activity.002\n");
  }
}

struct FailureCase {
  const char* name;
  FileCall call;
  const char* path;
  int nth;
  int dos_error;
  const char* error_line;
  // The failure came after the commit's journal was in place: the next run
  // completes the commit.
  bool committed = false;
};

TEST(RunTable, AFailedFileOperationEndsTheRunWithItsNumber) {
  const FailureCase cases[] = {
      // A full disk or a failed close on each bulletin.
      {"transfers write", FileCall::kWrite, "OUT\\UPDN.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) writing OUT\\UPDN.BBS\n"},
      {"transfers close", FileCall::kClose, "OUT\\UPDN.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) closing OUT\\UPDN.BBS\n"},
      {"callers write", FileCall::kWrite, "OUT\\CALLERS.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) writing OUT\\CALLERS.BBS\n"},
      {"callers close", FileCall::kClose, "OUT\\CALLERS.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) closing OUT\\CALLERS.BBS\n"},
      {"node write", FileCall::kWrite, "OUT\\NODE001.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) writing OUT\\NODE001.BBS\n"},
      {"node close", FileCall::kClose, "OUT\\NODE001.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) closing OUT\\NODE001.BBS\n"},
      {"system write", FileCall::kWrite, "OUT\\NODE000.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) writing OUT\\NODE000.BBS\n"},
      {"system close", FileCall::kClose, "OUT\\NODE000.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) closing OUT\\NODE000.BBS\n"},
      {"who write", FileCall::kWrite, "OUT\\WHO.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) writing OUT\\WHO.BBS\n"},
      {"who close", FileCall::kClose, "OUT\\WHO.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) closing OUT\\WHO.BBS\n"},
      {"list write", FileCall::kWrite, "OUT\\FILES.TXT", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) writing OUT\\FILES.TXT\n"},
      {"list close", FileCall::kClose, "OUT\\FILES.TXT", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) closing OUT\\FILES.TXT\n"},
      {"top files write", FileCall::kWrite, "OUT\\TOPFILES.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) writing OUT\\TOPFILES.BBS\n"},
      {"top files close", FileCall::kClose, "OUT\\TOPFILES.BBS", 1, kDiskWriteError,
       "quorix: run-time error 101 (disk write error) closing OUT\\TOPFILES.BBS\n"},
      // A failing read in each generator.
      {"user file read", FileCall::kRead, "BBS\\ALLUSERS.DAT", 1, kReadBeyondEnd,
       "quorix: run-time error 100 (read beyond end of file) reading BBS\\allusers.dat\n"},
      {"activity log read", FileCall::kRead, "BBS\\ACTIVITY.001", 1, kReadBeyondEnd,
       "quorix: run-time error 100 (read beyond end of file) reading BBS\\Activity.001\n"},
      {"labels read", FileCall::kRead, "QUORIXNT.CFG", 2, kReadBeyondEnd,
       "quorix: run-time error 100 (read beyond end of file) reading QUORIXNT.CFG\n"},
      {"file areas read", FileCall::kRead, "BBS\\FILEAREA.DAT", 1, kReadBeyondEnd,
       "quorix: run-time error 100 (read beyond end of file) reading BBS\\filearea.dat\n"},
      {"file records read", FileCall::kRead, "BBS\\ALLFILES.DAT", 1, kReadBeyondEnd,
       "quorix: run-time error 100 (read beyond end of file) reading BBS\\allfiles.dat\n"},
      // Each generator's own error numbers reach the exit code.
      {"user file open", FileCall::kOpen, "BBS\\allusers.dat", 1, kTooManyOpenFiles,
       "quorix: run-time error 4 (too many open files) opening BBS\\allusers.dat\n"},
      {"who create", FileCall::kCreate, "OUT\\WHO.BBS", 1, kAccessDenied,
       "quorix: run-time error 5 (access denied) creating OUT\\WHO.BBS\n"},
      {"file records open", FileCall::kOpen, "BBS\\allfiles.dat", 1, kTooManyOpenFiles,
       "quorix: run-time error 4 (too many open files) opening BBS\\allfiles.dat\n"},
      // The node records are written at the commit, before any bulletin takes its place.
      {"settings update write", FileCall::kWrite, "QUORIXNT.CFG", 1, kAccessDenied,
       "quorix: run-time error 5 (access denied) writing QUORIXNT.CFG\n", true},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    SmallBbs bbs;
    for (const Bulletin& bulletin : kBulletins) bbs.files.AddFile(bulletin.path, "yesterday");
    const std::string settings_before = *bbs.files.Contents("QUORIXNT.CFG");
    bbs.files.FailCall(c.call, c.path, c.nth, c.dos_error);
    EXPECT_EQ(bbs.Run(), c.dos_error);
    EXPECT_EQ(bbs.error_line, c.error_line);
    // All or nothing: every bulletin keeps yesterday's bytes, the settings
    // file is as it was, and nothing else was written.
    for (const Bulletin& bulletin : kBulletins) {
      EXPECT_EQ(bbs.files.Contents(bulletin.path), "yesterday") << bulletin.path;
    }
    EXPECT_EQ(*bbs.files.Contents("QUORIXNT.CFG"), settings_before);
    if (c.committed) {
      EXPECT_TRUE(bbs.files.Contents("QUORIXNT.CFG.quorix-journal").has_value());
      EXPECT_FALSE(bbs.files.TemporaryFiles().empty());
    } else {
      EXPECT_TRUE(bbs.files.WrittenFiles().empty());
      EXPECT_TRUE(bbs.files.TemporaryFiles().empty());
    }
  }
}

// What runs have changed: every file written since the sample was made.
std::map<std::string, std::string> Changed(SmallBbs& bbs) { return bbs.files.WrittenFiles(); }

struct CleanRuns {
  std::map<std::string, std::string> one;  // after one clean run
  std::map<std::string, std::string> two;  // after two in a row
  int commit_steps = 0;                    // the steps of the first run's recovery and commit
};

CleanRuns TakeCleanRuns() {
  CleanRuns clean;
  SmallBbs bbs;
  bbs.files.ForgetWrites();
  EXPECT_EQ(bbs.Run(), kExitNormal);
  clean.commit_steps = bbs.files.commit_steps_taken();
  clean.one = Changed(bbs);
  EXPECT_EQ(bbs.Run(), kExitNormal);
  clean.two = Changed(bbs);
  EXPECT_NE(clean.one, clean.two);
  return clean;
}

// A run cut off at every step of its recovery and commit (as if killed
// there), then run again: the files are those of one clean run when the cut
// came before the journal was in place, of two clean runs in a row after;
// never a mix, and no temporary file or journal is left.
TEST(RunCommit, ARunCutOffAtAnyCommitStepIsOneRunOrNone) {
  const CleanRuns clean = TakeCleanRuns();
  ASSERT_GT(clean.commit_steps, 5);
  int before = 0, after = 0;
  for (int step = 1; step <= clean.commit_steps; ++step) {
    SCOPED_TRACE("cut off at commit step " + std::to_string(step));
    SmallBbs bbs;
    bbs.files.ForgetWrites();
    bbs.files.CutOffCommitAt(step);
    EXPECT_NE(bbs.Run(), kExitNormal);
    const bool committed = bbs.files.Contents("QUORIXNT.CFG.quorix-journal").has_value();
    if (!committed) {
      // The old files, all of them; killed, the run may leave its temporary files.
      std::map<std::string, std::string> changed = Changed(bbs);
      EXPECT_TRUE(changed.empty()) << changed.begin()->first;
    }
    bbs.files.ClearCommitFailures();
    EXPECT_EQ(bbs.Run(), kExitNormal);
    EXPECT_EQ(Changed(bbs), committed ? clean.two : clean.one);
    EXPECT_TRUE(bbs.files.TemporaryFiles().empty());
    (committed ? after : before) += 1;
  }
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
}

// A run that finds a journal and is cut off again while it rolls it forward,
// at every step: the run after it still completes the first commit once, so
// the files are those of the committed run and its own.
TEST(RunCommit, ARollForwardCutOffAtAnyStepIsDoneAgainByTheNextRun) {
  const CleanRuns clean = TakeCleanRuns();
  std::map<std::string, std::string> three;
  {
    SmallBbs bbs;
    bbs.files.ForgetWrites();
    for (int run = 0; run < 3; ++run) EXPECT_EQ(bbs.Run(), kExitNormal);
    three = Changed(bbs);
  }
  for (int step = 1; step <= 16; ++step) {
    SCOPED_TRACE("the second run cut off at step " + std::to_string(step));
    SmallBbs bbs;
    bbs.files.ForgetWrites();
    // The first run commits its journal and is cut off right after.
    bbs.files.FailCommitStep(testing::CommitStep::kWriteRecords, 1, kDiskWriteError, true);
    EXPECT_EQ(bbs.Run(), kDiskWriteError);
    bbs.files.ClearCommitFailures();
    bbs.files.CutOffCommitAt(step);
    const int second = bbs.Run();
    const bool second_committed = second == kExitNormal;
    bbs.files.ClearCommitFailures();
    EXPECT_EQ(bbs.Run(), kExitNormal);
    // The first run always counts; the second too when its own journal was in place.
    const std::map<std::string, std::string> changed = Changed(bbs);
    EXPECT_TRUE(changed == clean.two || changed == three) << "neither two runs' files nor three";
    if (second_committed) {
      EXPECT_EQ(changed, three);
    }
    EXPECT_TRUE(bbs.files.TemporaryFiles().empty());
    EXPECT_FALSE(bbs.files.Contents("QUORIXNT.CFG.quorix-journal").has_value());
  }
}

// A journal cut short at every length is not rolled forward: the rerun
// leaves one clean run's files. Whole, it is: two runs' files.
TEST(RunCommit, AJournalCutAtAnyLengthIsDroppedAndAWholeOneRolledForward) {
  const CleanRuns clean = TakeCleanRuns();
  // Cut off right after the journal is in place: the first record write.
  const auto cut_after_journal = [](SmallBbs& bbs) {
    bbs.files.ForgetWrites();
    bbs.files.FailCommitStep(testing::CommitStep::kWriteRecords, 1, kDiskWriteError, true);
    EXPECT_EQ(bbs.Run(), kDiskWriteError);
    bbs.files.ClearCommitFailures();
  };
  std::string journal;
  {
    SmallBbs bbs;
    cut_after_journal(bbs);
    journal = bbs.files.Contents("QUORIXNT.CFG.quorix-journal").value_or("");
    ASSERT_GT(journal.size(), 40u);
  }
  for (std::size_t length = 0; length <= journal.size(); ++length) {
    SCOPED_TRACE("journal of " + std::to_string(length) + " bytes");
    SmallBbs bbs;
    cut_after_journal(bbs);
    bbs.files.AddFile("QUORIXNT.CFG.quorix-journal", journal.substr(0, length));
    EXPECT_EQ(bbs.Run(), kExitNormal);
    std::map<std::string, std::string> changed = Changed(bbs);
    EXPECT_EQ(changed, length == journal.size() ? clean.two : clean.one);
    EXPECT_FALSE(bbs.files.Contents("QUORIXNT.CFG.quorix-journal").has_value());
    EXPECT_TRUE(bbs.files.TemporaryFiles().empty());
  }
}

// A killed run's temporary files are removed by the next run, which says how many.
TEST(RunCommit, TheNextRunRemovesAKilledRunsTemporaryFiles) {
  SmallBbs bbs;
  bbs.files.FailCommitStep(testing::CommitStep::kWriteDurably, 1, kDiskWriteError, true);
  EXPECT_EQ(bbs.Run(), kDiskWriteError);
  const std::size_t left = bbs.files.TemporaryFiles().size();
  EXPECT_EQ(left, 7u);  // every bulletin, none in place
  bbs.files.ClearCommitFailures();
  EXPECT_EQ(bbs.Run(), kExitNormal);
  EXPECT_TRUE(bbs.files.TemporaryFiles().empty());
  EXPECT_NE(bbs.log_text.find("removed 7 temporary files left by an interrupted run"), std::string::npos)
      << bbs.log_text;
}

// A dry run goes through the whole run and changes nothing; its log says
// what it would have written, and its exit code whether the run would work.
TEST(RunCommit, ADryRunChangesNothingAndSaysWhatItWouldWrite) {
  SmallBbs bbs;
  bbs.files.ForgetWrites();
  const std::string settings_before = *bbs.files.Contents("QUORIXNT.CFG");
  EXPECT_EQ(bbs.Run({"--dry-run"}), kExitNormal);
  EXPECT_TRUE(Changed(bbs).empty());
  EXPECT_TRUE(bbs.files.TemporaryFiles().empty());
  EXPECT_EQ(*bbs.files.Contents("QUORIXNT.CFG"), settings_before);
  EXPECT_NE(bbs.log_text.find("starts a dry run (nothing is changed) with settings file QUORIXNT.CFG"),
            std::string::npos);
  EXPECT_NE(bbs.log_text.find("1 node processed, 1 call counted"), std::string::npos) << bbs.log_text;
  EXPECT_NE(bbs.log_text.find("would write OUT\\NODE001.BBS ("), std::string::npos) << bbs.log_text;
  EXPECT_NE(bbs.log_text.find("7 bulletins would be written (nothing changed)"), std::string::npos) << bbs.log_text;

  bbs.files.FailCall(FileCall::kWrite, "OUT\\WHO.BBS", 1, kDiskWriteError);
  EXPECT_EQ(bbs.Run({"--dry-run"}), kDiskWriteError);
  EXPECT_TRUE(Changed(bbs).empty());
  EXPECT_TRUE(bbs.files.TemporaryFiles().empty());
}

TEST(RunTable, ARunWhileAnotherHoldsTheSettingsFileWritesNothing) {
  SmallBbs bbs;
  // The result is kept in a local so that the lock lasts through the run below.
  auto other_run = bbs.files.LockFile("QUORIXNT.CFG");
  ASSERT_TRUE(other_run.ok());
  EXPECT_EQ(bbs.Run(), kSharingViolation);
  // A held lock has its own wording, without the "run-time error" number that the other failures
  // print, though the exit code is still the sharing violation.
  EXPECT_EQ(bbs.error_line, "quorix: another quorix run is using QUORIXNT.CFG\n");
  // Even node 1's record stays unsaved, so the run has to notice the lock before it changes
  // anything.
  EXPECT_TRUE(bbs.files.WrittenFiles().empty());
}

// The length bytes of every text field of a layout, in each record of a file
// made of records of `size` bytes starting at `start`.
struct TextField {
  std::size_t offset;    // of the length byte
  // The most characters the field can hold after its length byte, so the field occupies offset to
  // offset + capacity.
  std::size_t capacity;
};

// Walks whole records only; a partial one at the end of the file is left out, so the returned
// offsets stay inside the contents. `size` must not be zero, or the loop would not advance.
template <typename Layout>
std::vector<TextField> LengthBytes(const Layout& layout, std::size_t start, std::size_t size, std::size_t file_size,
                                   bool names_only = false) {
  std::vector<TextField> offsets;
  for (std::size_t record = start; record + size <= file_size; record += size) {
    for (const auto& field : layout) {
      if (field.kind != FieldKind::kText) continue;
      // Paths are told apart by the layout's field names. A new path field without Dir, Path or
      // Prefix in its name would be filled with odd bytes by the names test, which expects a
      // normal exit.
      const bool path = field.name.find("Dir") != std::string_view::npos ||
                        field.name.find("Path") != std::string_view::npos ||
                        field.name.find("Prefix") != std::string_view::npos;
      if (names_only && path) continue;
      // A field may be an array of strings, such as a list of labels; each element has its own
      // length byte.
      for (std::size_t i = 0; i < field.count; ++i) offsets.push_back({record + field.element_offset(i), field.capacity});
    }
  }
  return offsets;
}

struct InputFile {
  const char* path;
  // In ascending order, because the first one decides whether a cut counts as short.
  std::vector<std::size_t> boundaries;     // record ends (line ends of a log)
  std::vector<TextField> length_bytes;   // every text field
  std::vector<TextField> name_fields;    // the names among them (not paths)
  // Empty when no single result is fixed for such a file; the run must then still end with one of
  // the accepted codes.
  std::optional<int> short_error;          // the error of a file cut before its first boundary
};

// Sizes come from the files of the given BBS, so the offsets fit only contents of the same shape.
// Each path must exist, since the lookups are dereferenced unchecked.
std::vector<InputFile> SmallBbsInputs(const SmallBbs& bbs) {
  const auto size_of = [&](const char* path) { return bbs.files.Contents(path)->size(); };
  std::vector<InputFile> inputs;
  {
    const std::size_t size = size_of("QUORIXNT.CFG");
    InputFile settings{"QUORIXNT.CFG", {kSettingsRecordSize, kNodeStatsOffset, NodeStatsOffset(2), size}, {}, {}, kReadBeyondEnd};
    settings.length_bytes = LengthBytes(kSettingsLayout, 0, kSettingsRecordSize, size);
    // Labels are text for display, not paths, so they go into both lists.
    const auto labels = LengthBytes(kActivityLabelsLayout, kActivityLabelsOffset, kActivityLabelsSize, size);
    settings.length_bytes.insert(settings.length_bytes.end(), labels.begin(), labels.end());
    settings.name_fields = LengthBytes(kSettingsLayout, 0, kSettingsRecordSize, size, true);
    settings.name_fields.insert(settings.name_fields.end(), labels.begin(), labels.end());
    inputs.push_back(settings);
  }
  {
    const std::size_t size = size_of("BBS\\makewild.dat");
    inputs.push_back({"BBS\\makewild.dat", {kHostConfigRecordSize}, LengthBytes(kHostConfigLayout, 0, size, size),
                      LengthBytes(kHostConfigLayout, 0, size, size, true), kReadBeyondEnd});
  }
  const auto records = [&](const char* path, const auto& layout, std::size_t record_size,
                           std::optional<int> short_error) {
    const std::size_t size = size_of(path);
    InputFile input{path, {}, LengthBytes(layout, 0, record_size, size), LengthBytes(layout, 0, record_size, size, true),
                    short_error};
    // Ends of whole records: BBS\allfiles.dat with its two records gives one and two times the
    // record size.
    for (std::size_t end = record_size; end <= size; end += record_size) input.boundaries.push_back(end);
    inputs.push_back(input);
  };
  records("BBS\\allusers.dat", kUserRecordLayout, kUserRecordSize, std::nullopt);
  records("BBS\\filearea.dat", kAreaRecordLayout, kAreaRecordSize, std::nullopt);
  records("BBS\\allfiles.dat", kFileRecordLayout, kFileRecordSize, kReadBeyondEnd);  // record 0 is required
  {
    const std::string log = *bbs.files.Contents("BBS\\Activity.001");
    // A log is plain lines without length bytes. Its two field lists stay empty, and BadVersionsOf
    // then leaves out the two versions that need them.
    InputFile input{"BBS\\Activity.001", {}, {}, {}, std::nullopt};
    for (std::size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', end + 1)) {
      // One past the line feed, so a cut at the boundary keeps the complete line and a cut one
      // byte earlier loses its line feed.
      input.boundaries.push_back(end + 1);
    }
    inputs.push_back(input);
  }
  return inputs;
}

struct BadInput {
  std::string what;
  std::string bytes;             // the input's new contents (unless a folder)
  bool folder = false;
  // Without a value only membership in the accepted set of codes is checked.
  std::optional<int> exit_code;  // when the rules fix it
};

// `good` must be the contents the offsets in `input` were computed from, since they index it
// directly.
std::vector<BadInput> BadVersionsOf(const InputFile& input, const std::string& good) {
  std::vector<BadInput> versions;
  versions.push_back({"empty", "", false, input.short_error});
  for (const std::size_t boundary : input.boundaries) {
    // One byte short, exact, and one byte over, where an error in counting records would show.
    for (const std::size_t cut : {boundary - 1, boundary, boundary + 1}) {
      // A last boundary at the end of the file has no byte beyond it, so that cut is dropped; the
      // exact cut there gives the undamaged file.
      if (cut > good.size()) continue;
      // Once the first record is whole, the result depends on the file, so the exit code is fixed
      // only for cuts before that point.
      const bool before_first = cut < input.boundaries.front();
      versions.push_back({"cut at " + std::to_string(cut), good.substr(0, cut), false,
                          before_first ? input.short_error : std::nullopt});
    }
  }
  if (!input.length_bytes.empty()) {
    std::string long_lengths = good;
    // 255 is more than fields such as the 67-character paths can hold, so a reader that trusted
    // the length would run into the following fields or past the record.
    for (const TextField& field : input.length_bytes) long_lengths[field.offset] = '\xFF';
    versions.push_back({"every length byte 255", long_lengths, false, std::nullopt});
  }
  if (!input.name_fields.empty()) {
    // Names filled to their capacity with control bytes and bytes above 7Fh.
    std::string odd_names = good;
    // Runs on across fields instead of restarting, so short names receive different parts of the
    // range and the whole set of values gets used.
    std::size_t next = 0;
    for (const TextField& field : input.name_fields) {
      odd_names[field.offset] = static_cast<char>(field.capacity);
      for (std::size_t i = 1; i <= field.capacity; ++i, ++next) {
        const auto value = static_cast<unsigned>(next % 0xA0);
        // The 160 values skip 20h to 7Fh: 1Fh stays 1Fh, the next value 20h becomes 80h, and the
        // last, 9Fh, becomes FFh.
        odd_names[field.offset + i] = static_cast<char>(value < 0x20 ? value : value + 0x60);  // 00h-1Fh, 80h-FFh
      }
    }
    // Names are only printed, so however odd they are the run must end normally. This is why paths
    // are kept out of `name_fields`.
    versions.push_back({"names with control and high bytes", odd_names, false, kExitNormal});
  }
  versions.push_back({"all 0xFF", std::string(good.size(), '\xFF'), false, std::nullopt});
  // Seeded with the file's size, and the standard fixes the sequence of mt19937, so a failing case
  // comes back with the same bytes on every run.
  std::mt19937 random(static_cast<std::mt19937::result_type>(good.size()));
  std::string noise(good.size(), '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xFF);
  versions.push_back({"random bytes", noise, false, std::nullopt});
  versions.push_back({"a folder in its place", "", true, kAccessDenied});
  return versions;
}

// Every input of the small BBS damaged in each of the ways a crashed host, a
// full disk or a hostile caller leaves it: the run gives the rules' result or
// a documented error, with one safe error line, and never reads outside a
// buffer (the sanitizer build runs this too).
TEST(RunTable, BadInputsGiveTheRulesResultOrADocumentedError) {
  const std::vector<InputFile> inputs = SmallBbsInputs(SmallBbs());
  int runs = 0;
  for (const InputFile& input : inputs) {
    // The contents are copied before the temporary BBS goes away at the end of the statement.
    const std::string good = *SmallBbs().files.Contents(input.path);
    for (const BadInput& bad : BadVersionsOf(input, good)) {
      SCOPED_TRACE(std::string(input.path) + ": " + bad.what);
      SmallBbs bbs;
      if (bad.folder) {
        // The file has to go first so that the folder can take over its name.
        ASSERT_TRUE(bbs.files.Delete(input.path).ok());
        bbs.files.AddDirectory(input.path);
      } else {
        bbs.files.AddFile(input.path, bad.bytes);
      }
      const int code = bbs.Run();
      ++runs;
      if (bad.exit_code) {
        EXPECT_EQ(code, *bad.exit_code) << bbs.error_line;
      }
      // Damaged inputs may end the run only with these codes. A disk write error, for example,
      // would mean that bad input had been mistaken for an output failure.
      EXPECT_TRUE(code == kExitNormal || code == kFileNotFound || code == kPathNotFound || code == kAccessDenied ||
                  code == kReadBeyondEnd)
          << code << " " << bbs.error_line;
      if (code == kExitNormal) {
        EXPECT_EQ(bbs.error_line, "");
      } else {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix, including that the printed number equals the exit code.
        EXPECT_EQ(bbs.error_line.rfind("quorix: run-time error " + std::to_string(code) + " (", 0), 0u)
            << bbs.error_line;
        // The first line feed must be the last character, which rules out both a second line and a
        // missing line end.
        EXPECT_EQ(bbs.error_line.find('\n'), bbs.error_line.size() - 1) << "one line";
        for (const char c : bbs.error_line.substr(0, bbs.error_line.size() - 1)) {
          // Damaged names and paths can be quoted in the message, so their control bytes must not
          // get through to the terminal. ASSERT stops the test at the first one instead of
          // reporting each byte.
          ASSERT_GE(static_cast<unsigned char>(c), 0x20) << "a control byte reached the error line";
        }
        EXPECT_TRUE(Utf8ToCp437(bbs.error_line).has_value()) << "the line is well-formed UTF-8";
      }
    }
  }
  // Guards against loops that pass because they ran on too little, as when an input drops out of
  // SmallBbsInputs or its boundaries come out empty.
  EXPECT_GT(runs, 60);
}

}  // namespace
}  // namespace quorix
