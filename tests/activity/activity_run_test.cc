/*
 * Drives RunActivityLogs from end to end and checks what it leaves behind: node records in the
 * settings file, node and system bulletins, the who-called list and the screen lines. The first
 * fixture works on real files in a temporary directory: a test writes settings and logs, turns
 * nodes on in switches_, calls Run and reads the results back. The LastCall stored in a node's
 * record ties runs together, since it decides which calls of a log are still new. The second
 * fixture builds a BBS in memory, runs it with different worker counts and compares whole
 * outcomes, failures included. The last test reads the label block alone from a shortened file.
 */
#include "activity/activity_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "activity/node_record_file.h"
#include "activity/node_stats.h"
#include "files/native_file_system.h"
#include "text/text.h"
#include "screen/progress_window.h"
#include "tests/activity/activity_fixtures.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/quiet_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_workers.h"

namespace quorix {
namespace {

using testing::FileCall;
using testing::LogText;
using testing::MemoryFileSystem;
using testing::SettingsFile;
using testing::TempDir;
using testing::TestLabels;

// Keeps the lines written to the screen.
class RecordingBackend : public testing::QuietBackend {
 public:
  // Keeps a reference only, so the vector must outlive the console that owns this backend.
  explicit RecordingBackend(std::vector<std::string>& lines) : lines_(lines) {}
  // Stores a copy of the text, because the view need not stay valid after the call.
  Status LineWritten(std::string_view text) override {
    lines_.emplace_back(text);
    return Status::Ok();
  }

 private:
  std::vector<std::string>& lines_;
};

// Year and month are fixed to March 1991 and the seconds to 0, which matches the log headers:
// "14:05 ... 03-15-91" is Stamp(15, 14, 5).
std::int32_t Stamp(int day, int hour, int minute) {
  return static_cast<std::int32_t>(PackDateTime(1991, 3, day, hour, minute, 0));
}

// Splits at CR LF and leaves the line ends out. Text behind the last CR LF is dropped, so "a\r\nb"
// gives just "a"; the line counts checked below therefore also require the last line to be ended.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Stands before each call header in the logs below, and again after the last call.
const std::string kSeparator = "-------------------------------";

// A BBS directory with the settings file, the logs and a bulletin directory.
class ActivityRunTest : public ::testing::Test {
 protected:
  // Nodes start switched off and no settings file exists yet, so a test has to call WriteSettings
  // and set its switches before Run.
  void SetUp() override {
    dir_.MakeDir("BBS");
    dir_.MakeDir("BULL");
    switches_.fill(0);
  }

  // Also takes the snapshot that ExpectOnlyRecordsChanged compares with. Calling it again replaces
  // both the file and the snapshot, which gives a test a fresh start.
  void WriteSettings(const std::vector<std::byte>& file) {
    dir_.WriteFile("QUORIXNT.CFG", file);
    settings_before_ = dir_.ReadFile("QUORIXNT.CFG");
  }

  // Runs the logs once with the given switches. The screen lines are cleared first, so screen_
  // holds those of the latest run alone, while the files on disk carry over from one run to the
  // next.
  Status Run(std::uint8_t act_log, std::uint8_t comb_log, std::uint8_t who_yest) {
    screen_.clear();
    Console console(std::make_unique<RecordingBackend>(screen_));
    EXPECT_TRUE(OpenScanWindow(console).ok());
    // The clock stands on the morning after the calls dated 03-15-91, so those are yesterday's
    // calls.
    FixedClock clock(static_cast<PackedDateTime>(Stamp(16, 8, 0)), CalendarDate{1991, 3, 16});
    ReportServices services{files_, console, clock};
    const Status status = RunActivityLogs(services, {
                                                          .settings_path = dir_.Host("QUORIXNT.CFG"),
                                                          .home_dir = dir_.Host("BBS") + "/",
                                                          .bulletin_prefix = dir_.Host("BULL") + "/ACT",
                                                          .who_called_path = dir_.Host("WHO.BBS"),
                                                          .act_log = act_log != 0,
                                                          .comb_log = comb_log != 0,
                                                          .who_yest = who_yest != 0,
                                                          .node_switches = switches_,
                                                      });
    // Checked before the status is returned, so it covers failing runs too: opening the settings
    // file for update must not leave a changed open mode behind.
    EXPECT_EQ(files_.record_open_mode(), open_mode::kReadOnlyDenyNone);
    return status;
  }

  // Reads the record back from disk. The file must reach to the end of that record, as the span is
  // built from the offset without looking at the file size.
  NodeStats StoredRecord(int node) const {
    const std::string file = dir_.ReadFile("QUORIXNT.CFG");
    const std::size_t offset = NodeStatsOffset(node);
    return DecodeNodeStats(std::as_bytes(std::span(file.data() + offset, kNodeStatsBytes)));
  }

  // The settings file is unchanged outside the given nodes' records.
  void ExpectOnlyRecordsChanged(std::initializer_list<int> nodes) const {
    // The area ahead of the labels is filled with a byte pattern (i * 7 + 3), not with zeros, so a
    // stray write of zeros there shows up as well.
    std::string now = dir_.ReadFile("QUORIXNT.CFG");
    std::string before = settings_before_;
    // Stops here on a size difference, since the offsets used below are only good for both copies
    // when their sizes agree. It also means a file that grew or shrank fails, even with an empty
    // node list.
    ASSERT_EQ(now.size(), before.size());
    // Blanks the named records in both copies, so whatever they hold compares equal. With no nodes
    // given, the whole file must be the same byte for byte.
    for (int node : nodes) {
      now.replace(NodeStatsOffset(node), kNodeStatsBytes, kNodeStatsBytes, '?');
      before.replace(NodeStatsOffset(node), kNodeStatsBytes, kNodeStatsBytes, '?');
    }
    EXPECT_TRUE(now == before) << testing::FirstDifference(before, now);
  }

  // Returns the names in the order of the list. They keep their padding to 24 characters, which is
  // why the expected names end in blanks.
  std::vector<std::string> ListedNames() const {
    std::vector<std::string> names;
    for (const std::string& line : Lines(dir_.ReadFile("WHO.BBS"))) {
      // The prefix that marks a list row is 10 characters long, colour codes included. The name
      // begins at offset 21 of the row, behind the narrower columns, and is 24 characters wide.
      if (line.rfind(" @1F@\xB3@1E@", 0) == 0) names.push_back(line.substr(21, 24));
    }
    return names;
  }

  TempDir dir_;
  NativeFileSystem files_;
  // Indexed by node number less one: node 7 is switches_[6].
  NodeSwitchBlock switches_{};
  std::vector<std::string> screen_;
  std::string settings_before_;
};

// Two calls for checking averages: the one at 2400 has Zmodem transfers of 230 and 250 CPS, which
// average 240, and the one at 9600 has a single Ymodem transfer of 900 CPS and a new user.
const std::string kNode7Log = LogText({
    "Node 7 activity log",
    kSeparator,
    "14:05 John Smith [1] - Springfield, IL at 2400 03-15-91",
    "14:06 Downloaded GAME.ZIP Zmodem (CPS = 230)",
    "14:10 Downloaded WORD.ZIP Zmodem (CPS = 250)",
    "14:20 Logged off",
    kSeparator,
    "16:00 Ann Lee [2] - Reno, NV at 9600 03-15-91",
    "16:01 New user added",
    "16:02 Uploaded X.ZIP Ymodem (CPS = 900)",
    kSeparator,
});

// The first call, at 09:30, lies before the LastCall of 10:00 in Node2History and the second, at
// 15:00, behind it. Over that history only the second counts; over a record of zeros both do.
const std::string kNode2Log = LogText({
    kSeparator,
    "09:30 Old Caller [1] - Past at 2400 03-15-91",
    "Downloaded Zmodem (CPS = 100)",
    kSeparator,
    "15:00 Bo Diddley [1] - Chicago at 2400 03-15-91",
    "Downloaded Zmodem (CPS = 260)",
    "Downloaded Zmodem (CPS = 260)",
    "Downloaded Zmodem (CPS = 260)",
    "Downloaded Zmodem (CPS = 260)",
    "Downloaded Zmodem (CPS = 260)",
    kSeparator,
});

// Has " on " where the other logs have " at ", and the baud label at index 3.
const std::string kNode255Log = LogText({kSeparator, "11:11 Late Night [3] - Oslo on 14400 03-15-91",
                                         "Searched files", kSeparator});

NodeStats Node2History() {
  NodeStats history;
  history.first_call = Stamp(1, 9, 0);
  history.last_call = Stamp(15, 10, 0);
  history.baud_calls[1] = 10;
  // An average over the ten transfers, not a sum. Merging a run therefore has to weigh it by the
  // stored transfer count.
  history.baud_cps[1] = 200;
  history.baud_transfers[1] = 10;
  history.protocol_uses[0] = 10;
  return history;
}

// Covers the life of the records over three runs: new calls are merged into history, the same logs
// then add nothing, and a call appended later is picked up alone.
TEST_F(ActivityRunTest, TwoRunsCountEveryCallOnce) {
  std::vector<std::byte> settings = SettingsFile(TestLabels(), 255);
  testing::PutNodeRecord(settings, 2, Node2History());
  WriteSettings(settings);
  dir_.WriteFile("BBS/ACTIVITY.007", kNode7Log);  // letter case as the host stores it
  dir_.WriteFile("BBS/Activity.002", kNode2Log);
  dir_.WriteFile("BBS/activity.255", kNode255Log);
  for (int node : {1, 2, 7, 255}) switches_[node - 1] = node == 255 ? 2 : 1;  // any non-zero byte is on

  // Node 1 is on but has no log. It still gets its screen line, yet its record stays as it was, it
  // gets no bulletin and it is not among the nodes counted in the system bulletin.
  ASSERT_TRUE(Run(1, 1, 1).ok());
  EXPECT_EQ(screen_, (std::vector<std::string>{"Processing Node 001", "Processing Node 002", "Processing Node 007",
                                               "Processing Node 255"}));
  ExpectOnlyRecordsChanged({2, 7, 255});
  EXPECT_EQ(dir_.ReadFile("QUORIXNT.CFG").size(), kFullSettingsFileSize);

  const NodeStats node2 = StoredRecord(2);
  // FirstCall stays as stored, while LastCall moves on to the newest call counted.
  EXPECT_EQ(node2.first_call, Stamp(1, 9, 0));
  EXPECT_EQ(node2.last_call, Stamp(15, 15, 0));
  // Ten stored calls and one new one. Had the 09:30 call been counted again, this would be 12 and
  // the download count below 6.
  EXPECT_EQ(node2.baud_calls[1], 11);
  EXPECT_EQ(node2.baud_transfers[1], 15);
  EXPECT_EQ(node2.baud_cps[1], 220);  // (5 x 260 + 10 x 200) div 15
  EXPECT_EQ(node2.protocol_uses[0], 15);
  EXPECT_EQ(node2.activity_counts[0], 5);

  const NodeStats node7 = StoredRecord(7);
  // The record was all zero, so FirstCall comes from the first call counted in this run.
  EXPECT_EQ(node7.first_call, Stamp(15, 14, 5));
  EXPECT_EQ(node7.last_call, Stamp(15, 16, 0));
  EXPECT_EQ(node7.baud_calls[1], 1);
  // (230 + 250) div 2. The stored value is the average, though the parser adds up the CPS of a
  // run.
  EXPECT_EQ(node7.baud_cps[1], 240);
  EXPECT_EQ(node7.baud_cps[2], 900);
  EXPECT_EQ(node7.protocol_cps[0], 240);
  EXPECT_EQ(node7.protocol_transfers[2], 1);
  EXPECT_EQ(node7.activity_counts[9], 1);
  EXPECT_EQ(StoredRecord(255).baud_calls[3], 1);  // node 255 at 59188

  EXPECT_FALSE(dir_.Exists("BULL/ACT001.BBS"));
  const std::vector<std::string> bulletin7 = Lines(dir_.ReadFile("BULL/ACT007.BBS"));
  ASSERT_EQ(bulletin7.size(), 24u);
  // 2400 row: 24Hr 1, CPS 240, History 1, Avg 1 (one day); Uploads 1 1 1.
  EXPECT_EQ(bulletin7[5],
            "@1F@\xBA @1A@ 2400@1F@ \xB3@1E@   1@1F@\xB3@1E@ 240@1F@\xB3@1E@      1@1F@\xB3@1E@   1@1F@\xBA@1E@"
            "   1@1F@\xB3@1E@      1@1F@\xB3@1E@   1@1F@\xB3 @1A@Uploads               @1F@\xB3@1E@i@1F@\xB3@1E@r"
            "@1F@\xBA");
  const std::vector<std::string> system = Lines(dir_.ReadFile("BULL/ACT000.BBS"));
  ASSERT_EQ(system.size(), 24u);
  // Three nodes had a log to read, though four are switched on.
  EXPECT_NE(system[19].find("@1F@\xB3@1A@  3  @1F@\xBA"), std::string::npos) << system[19];
  EXPECT_NE(system[20].find("@1F@\xB3@1A@Nodes@1F@\xBA"), std::string::npos) << system[20];
  // Run totals 24Hr at 2400: node 2 one call and node 7 one call.
  EXPECT_EQ(system[5].substr(0, 33), "@1F@\xBA @1A@ 2400@1F@ \xB3@1E@   2@1F@");
  // Ordered by time of call across the nodes: 11:11, 14:05, 15:00, 16:00. Node 2's caller of 09:30
  // is missing, being older than the stored LastCall.
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Late Night              ", "John Smith              ",
                                                     "Bo Diddley              ", "Ann Lee                 "}));

  // The second run over the same logs counts nothing again.
  const std::string after_first = dir_.ReadFile("QUORIXNT.CFG");
  // Each LastCall now equals the time of the newest call in its log, so a call at exactly that
  // time must count as old. If it did not, Ann Lee at 16:00 would be counted and listed a second
  // time.
  ASSERT_TRUE(Run(1, 1, 1).ok());
  EXPECT_TRUE(dir_.ReadFile("QUORIXNT.CFG") == after_first);
  EXPECT_TRUE(ListedNames().empty());

  // Calls appended since are counted and listed.
  dir_.WriteFile("BBS/ACTIVITY.007", kNode7Log + LogText({"08:00 Early Bird [1] - Dawn at 1200 03-16-91",
                                                          "Read mail", kSeparator}));
  ASSERT_TRUE(Run(1, 1, 1).ok());
  // This call is dated the 16th, the day the clock shows, and is listed all the same: the stored
  // LastCall selects the calls here, not the calendar day.
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Early Bird              "});
  EXPECT_EQ(StoredRecord(7).baud_calls[0], 1);
  EXPECT_EQ(StoredRecord(7).activity_counts[3], 1);
  EXPECT_EQ(StoredRecord(7).last_call, Stamp(16, 8, 0));
  EXPECT_EQ(StoredRecord(7).first_call, Stamp(15, 14, 5));
}

// A node without a record costs only that node its results: the run reports it on the screen, goes
// on with the next node and still ends with success.
TEST_F(ActivityRunTest, MissingRecordsAreReportedAndTheFileLeftAlone) {
  // Node 2's record is complete; nodes 7 and 9 lie wholly beyond the end of the file.
  WriteSettings(SettingsFile(TestLabels(), 2));
  dir_.WriteFile("BBS/Activity.007", kNode7Log);
  dir_.WriteFile("BBS/Activity.002", kNode2Log);
  dir_.WriteFile("BBS/Activity.009", kNode7Log);
  switches_[1] = switches_[6] = switches_[8] = 1;

  ASSERT_TRUE(Run(1, 1, 1).ok());
  const std::string critical = "Critical Error.  Config file not set up correctly!";
  EXPECT_EQ(screen_, (std::vector<std::string>{"Processing Node 002", "Processing Node 007", critical,
                                               "Processing Node 009", critical}));
  ExpectOnlyRecordsChanged({2});
  EXPECT_TRUE(dir_.Exists("BULL/ACT002.BBS"));
  EXPECT_FALSE(dir_.Exists("BULL/ACT007.BBS"));
  EXPECT_FALSE(dir_.Exists("BULL/ACT009.BBS"));
  const std::vector<std::string> system = Lines(dir_.ReadFile("BULL/ACT000.BBS"));
  ASSERT_EQ(system.size(), 24u);
  // One node is counted, although three are on and have logs.
  EXPECT_NE(system[19].find("@1F@\xB3@1A@  1  @1F@\xBA"), std::string::npos) << system[19];
  // Only node 2's calls are listed (its record is all zero): nodes 7 and 9 were not read.
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Old Caller              ", "Bo Diddley              "}));
}

// Node 1 complete, node 2 cut short after 110 of its 220 bytes, node 3 missing.
std::vector<std::byte> SettingsEndingInsideNode2() {
  std::vector<std::byte> settings = SettingsFile(TestLabels(), 2);
  NodeStats node2 = Node2History();
  node2.activity_counts[0] = 99;  // beyond the end of the file: reads as zero
  testing::PutNodeRecord(settings, 2, node2);
  // The cut falls behind the call times, baud figures and protocol uses but ahead of the activity
  // counts, so the first part of the history survives and the 99 is lost.
  settings.resize(kNodeStatsOffset + kNodeStatsBytes + 110);
  return settings;
}

TEST_F(ActivityRunTest, ARecordCutShortIsReadAsFarAsItGoesAndWrittenWhole) {
  WriteSettings(SettingsEndingInsideNode2());
  dir_.WriteFile("BBS/Activity.001", kNode7Log);
  dir_.WriteFile("BBS/Activity.002", kNode2Log);
  dir_.WriteFile("BBS/Activity.003", kNode255Log);
  switches_[0] = switches_[1] = switches_[2] = 1;

  // Three kinds of record in one run: node 1 whole, node 2 cut short, node 3 absent. Only the
  // absent one is an error.
  ASSERT_TRUE(Run(1, 1, 1).ok());
  EXPECT_EQ(screen_, (std::vector<std::string>{"Processing Node 001", "Processing Node 002", "Processing Node 003",
                                               "Critical Error.  Config file not set up correctly!"}));
  // The file grows to the end of node 2's record, and no further.
  EXPECT_EQ(dir_.ReadFile("QUORIXNT.CFG").size(), kNodeStatsOffset + 2 * kNodeStatsBytes);
  const NodeStats node2 = StoredRecord(2);
  EXPECT_EQ(node2.first_call, Stamp(1, 9, 0));
  EXPECT_EQ(node2.last_call, Stamp(15, 15, 0));
  EXPECT_EQ(node2.baud_calls[1], 11);
  EXPECT_EQ(node2.baud_cps[1], 220);
  // Ten uses from the part of the record that is in the file and five from the new call.
  EXPECT_EQ(node2.protocol_uses[0], 15);
  EXPECT_EQ(node2.activity_counts[0], 5);  // the missing bytes counted from zero
  EXPECT_TRUE(dir_.Exists("BULL/ACT001.BBS"));
  EXPECT_TRUE(dir_.Exists("BULL/ACT002.BBS"));
  EXPECT_FALSE(dir_.Exists("BULL/ACT003.BBS"));
  const std::vector<std::string> system = Lines(dir_.ReadFile("BULL/ACT000.BBS"));
  ASSERT_EQ(system.size(), 24u);
  EXPECT_NE(system[19].find("@1F@\xB3@1A@  2  @1F@\xBA"), std::string::npos) << system[19];
  // Node 2's stored LastCall keeps its old call out of the list.
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"John Smith              ", "Bo Diddley              ",
                                                     "Ann Lee                 "}));
}

TEST_F(ActivityRunTest, WhoCalledAloneUsesTheLastCallOfARecordCutShort) {
  WriteSettings(SettingsEndingInsideNode2());
  dir_.WriteFile("BBS/Activity.002", kNode2Log);
  switches_[1] = 1;
  ASSERT_TRUE(Run(0, 0, 1).ok());
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Bo Diddley              "});
  // The size comparison matters here: a run without ActLog must not fill up the short record in
  // the file either.
  ExpectOnlyRecordsChanged({});
}

TEST_F(ActivityRunTest, WhoCalledOnlyReadsTheStoredCutOffAndWritesNothingElse) {
  std::vector<std::byte> settings = SettingsFile(TestLabels(), 2);  // node 7 has no record
  testing::PutNodeRecord(settings, 2, Node2History());
  WriteSettings(settings);
  dir_.WriteFile("BBS/Activity.007", kNode7Log);
  dir_.WriteFile("BBS/Activity.002", kNode2Log);
  switches_[1] = switches_[6] = 1;

  // CombLog is on without ActLog, which must give no system bulletin. Node 7 has no record, but
  // with nothing to store that is no error: its log is read without a cut-off and no critical
  // message appears.
  ASSERT_TRUE(Run(0, 1, 1).ok());
  EXPECT_EQ(screen_, (std::vector<std::string>{"Processing Node 002", "Processing Node 007"}));
  ExpectOnlyRecordsChanged({});
  EXPECT_FALSE(dir_.Exists("BULL/ACT002.BBS"));
  EXPECT_FALSE(dir_.Exists("BULL/ACT007.BBS"));
  EXPECT_FALSE(dir_.Exists("BULL/ACT000.BBS"));
  // Node 2's old call lies before its stored LastCall; node 7 has none (0).
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"John Smith              ", "Bo Diddley              ",
                                                     "Ann Lee                 "}));
}

// The system bulletin follows CombLog, with ActLog: ActLog alone writes the
// node bulletins and no system bulletin.
TEST_F(ActivityRunTest, TheSystemBulletinFollowsCombLog) {
  for (const std::uint8_t comb_log : {0, 1}) {
    SCOPED_TRACE(comb_log != 0 ? "CombLog on" : "CombLog off");
    // Written anew for each pass, so the second pass starts from zero records again and not from
    // the LastCall that the first one stored.
    WriteSettings(SettingsFile(TestLabels(), 7));
    dir_.WriteFile("BBS/Activity.007", kNode7Log);
    dir_.WriteFile("BBS/Activity.002", kNode2Log);
    switches_[1] = switches_[6] = 1;
    // Clears the bulletins of the pass before, so the files found below come from this run.
    std::filesystem::remove_all(dir_.Host("BULL"));
    dir_.MakeDir("BULL");
    ASSERT_TRUE(Run(1, comb_log, 0).ok());
    EXPECT_TRUE(dir_.Exists("BULL/ACT002.BBS"));
    EXPECT_TRUE(dir_.Exists("BULL/ACT007.BBS"));
    EXPECT_EQ(dir_.Exists("BULL/ACT000.BBS"), comb_log != 0);
  }
}

TEST_F(ActivityRunTest, AllNodesOffWritesTheEmptyBulletins) {
  // With no records at all the file ends where node 1's record would begin. That is no error as
  // long as no node is on.
  WriteSettings(SettingsFile(TestLabels(), 0));
  ASSERT_TRUE(Run(1, 1, 1).ok());
  EXPECT_TRUE(screen_.empty());
  const std::vector<std::string> system = Lines(dir_.ReadFile("BULL/ACT000.BBS"));
  ASSERT_EQ(system.size(), 24u);
  EXPECT_NE(system[19].find("@1F@\xB3@1A@  0  @1F@\xBA"), std::string::npos) << system[19];
  EXPECT_NE(dir_.ReadFile("WHO.BBS").find("There were   0 new users yesterday from   0 calls."), std::string::npos);

  // ACT000.BBS is still there from the run above, so only the absence of a node bulletin is
  // checked.
  ASSERT_TRUE(Run(1, 0, 0).ok());
  EXPECT_FALSE(dir_.Exists("BULL/ACT001.BBS"));
}

TEST_F(ActivityRunTest, FailuresNameTheFileAndLeaveTheRecord) {
  std::vector<std::byte> settings = SettingsFile(TestLabels(), 7);
  WriteSettings(settings);
  dir_.WriteFile("BBS/Activity.007", kNode7Log);
  switches_[6] = 1;
  // The bulletin directory is missing: the record is already written, the bulletin fails.
  std::filesystem::remove_all(dir_.Host("BULL"));
  const Status status = Run(1, 0, 0);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, kPathNotFound);
  // The error must lead to the bulletin of the node at fault, not just to the directory.
  EXPECT_NE(status.error().path.find("ACT007.BBS"), std::string::npos);

  // A log that is a directory cannot be read: the record stays as it was.
  dir_.MakeDir("BULL");
  // The failed run above had already stored node 7's record, so both the file and the snapshot are
  // set back before the next case.
  WriteSettings(settings);
  std::filesystem::remove(dir_.Host("BBS/Activity.007"));
  dir_.MakeDir("BBS/Activity.007");
  const Status unreadable = Run(1, 0, 0);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().code, kAccessDenied);
  ExpectOnlyRecordsChanged({});
}

// A BBS in memory whose logs are read one after the other (no workers) or
// ahead by worker threads. Twelve nodes log calls at the same minutes, so the
// who-called list orders its ties by node; node 1's long log is read last
// when read ahead; node 5 has no log; node 6's record has counted part of its
// log already.
class LogsReadAheadTest : public ::testing::Test {
 protected:
  static constexpr int kNodes = 12;

  // Can change the settings file when a node's turn opens it for update, as
  // another program might between the run's start and that node's turn.
  class BbsFiles : public MemoryFileSystem {
   public:
    // Called ahead of the open itself, so the opener already sees the changed contents. The number
    // counts the opens for update from 1, and only while a hook is set.
    std::function<void(BbsFiles&, int update)> on_update;

    Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access access) override {
      if (on_update && dos_path == "QUORIXNT.CFG" && access == Access::kReadWrite) on_update(*this, ++updates_);
      return MemoryFileSystem::Open(dos_path, access);
    }

   private:
    int updates_ = 0;
  };

  // Everything a run is compared by. Files written before a failure are included, so failed runs
  // can be compared as well.
  struct Outcome {
    std::string error;  // empty for a run that ends normally
    std::vector<std::string> screen;
    std::map<std::string, std::string> written;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // Node 1 gets 600 calls and the others 20 plus their number, such as 32 for node 12. That makes
  // node 1, whose turn comes first, by far the slowest to read.
  static std::string NodeLog(int node) {
    std::string text = LogText({"Node activity log", kSeparator});
    const int calls = node == 1 ? 600 : 20 + node;
    for (int call = 0; call < calls; ++call) {
      // Does not depend on the node, which is what makes the ties. Call 0 is at 08:00, call 19 at
      // 10:13 and call 20 back at 08:01, so a log is not in order of time. Node 1 even has ties of
      // its own: calls 1 and 140 are both at 08:07.
      const int minute = 8 * 60 + call % 20 * 7 + call / 20;  // a few equal minutes on every node
      char header[96];
      std::snprintf(header, sizeof header, "%02d:%02d Caller %d-%d [1] - Town %d at %s 03-15-91", minute / 60 % 24,
                    minute % 60, node, call, call % 7, node % 2 == 0 ? "2400" : "9600");
      text += LogText({header, "Downloaded X.ZIP Zmodem (CPS = " + std::to_string(200 + call % 50) + ")",
                       call % 9 == 0 ? "New user added" : "Read mail", kSeparator});
    }
    return text;
  }

  // Runs the activity logs over a fresh copy of the BBS, with `plant`
  // failing chosen calls.
  static Outcome Run(std::optional<unsigned> workers, bool act_log, bool who_yest,
                     void (*plant)(BbsFiles&) = nullptr) {
    // Built anew for each run, so neither stored records nor the count of planted failures and
    // updates carries over between the runs compared.
    BbsFiles files;
    std::vector<std::byte> settings = SettingsFile(TestLabels(), kNodeCount);
    NodeStats node6;
    node6.first_call = Stamp(1, 9, 0);
    // Falls between node 6's call 7 at 08:49 and its call 8 at 08:56, so the log holds both old
    // and new calls.
    node6.last_call = Stamp(15, 8, 50);
    testing::PutNodeRecord(settings, 6, node6);
    files.AddFile("QUORIXNT.CFG", std::string(reinterpret_cast<const char*>(settings.data()), settings.size()));
    for (int node = 1; node <= kNodes; ++node) {
      if (node != 5) files.AddFile("BBS\\ACTIVITY." + ZeroPadded(static_cast<std::uint64_t>(node), 3), NodeLog(node));
    }
    files.AddDirectory("OUT");
    // Comes after the BBS is complete, so what it plants acts on the run itself.
    if (plant != nullptr) plant(files);
    NodeSwitchBlock switches{};
    for (int node = 1; node <= kNodes; ++node) switches[static_cast<std::size_t>(node - 1)] = 1;

    Outcome outcome;
    Console console(std::make_unique<RecordingBackend>(outcome.screen));
    EXPECT_TRUE(OpenScanWindow(console).ok());
    FixedClock clock(static_cast<PackedDateTime>(Stamp(16, 8, 0)), CalendarDate{1991, 3, 16});
    testing::TestWorkers pool(WorkTuning{.workers = workers.value_or(0)});
    const Status status = RunActivityLogs({files, console, clock, SilentRunReport(), pool.get()},
                                          {
                                              .settings_path = "QUORIXNT.CFG",
                                              .home_dir = "BBS\\",
                                              .bulletin_prefix = "OUT\\ACT",
                                              .who_called_path = "OUT\\WHO.BBS",
                                              .act_log = act_log,
                                              .comb_log = act_log,
                                              .who_yest = who_yest,
                                              .node_switches = switches,
                                          });
    if (!status.ok()) outcome.error = status.error().Describe();
    outcome.written = files.WrittenFiles();
    return outcome;
  }
};

TEST_F(LogsReadAheadTest, GiveWhatReadingTheLogsInTurnGives) {
  for (const auto& [act_log, who_yest] : {std::pair{true, true}, std::pair{false, true}, std::pair{true, false}}) {
    SCOPED_TRACE(std::string(act_log ? "ActLog" : "") + (who_yest ? " WhoYest" : ""));
    const Outcome in_turn = Run(0, act_log, who_yest);
    // The reference must have succeeded, or two runs failing alike would pass as equal below.
    ASSERT_EQ(in_turn.error, "");
    // One line for each node that is on, node 5 without a log included.
    ASSERT_EQ(in_turn.screen.size(), static_cast<std::size_t>(kNodes));
    EXPECT_EQ(in_turn.screen.back(), "Processing Node 012");
    EXPECT_EQ(in_turn.written.count("OUT\\ACT012.BBS"), act_log ? 1u : 0u);
    EXPECT_EQ(in_turn.written.count("OUT\\WHO.BBS"), who_yest ? 1u : 0u);
    if (who_yest) {
      // The first minute's calls: the later node's call listed first.
      const std::string& who = in_turn.written.at("OUT\\WHO.BBS");
      EXPECT_LT(who.find("Caller 12-0 "), who.find("Caller 11-0 "));
      EXPECT_LT(who.find("Caller 2-0 "), who.find("Caller 1-0 "));
      EXPECT_EQ(who.find("Caller 6-0 "), std::string::npos);  // counted by an earlier run
    }
    // There are eleven logs, so this covers a single worker, fewer workers than logs and more
    // workers than logs.
    for (const unsigned workers : {1u, 3u, 16u}) {
      EXPECT_TRUE(Run(workers, act_log, who_yest) == in_turn) << workers << " workers";
    }
    // As many as the machine's cores (none with one core).
    EXPECT_TRUE(Run(std::nullopt, act_log, who_yest) == in_turn);
  }
}

// A worker may meet a failed read long before that node's turn. The error has to wait: the earlier
// nodes still get their screen lines, records and bulletins, and any failure of theirs comes
// first.
TEST_F(LogsReadAheadTest, AFailureIsReportedAtItsNodesTurnAsWhenReadInTurn) {
  struct Case {
    const char* name;
    void (*plant)(BbsFiles&);
    const char* error;
  };
  const Case cases[] = {
      {"log read of a later node",
       [](BbsFiles& files) { files.FailCall(FileCall::kRead, "BBS\\ACTIVITY.009", 1, kReadBeyondEnd); },
       "run-time error 100 (read beyond end of file) reading BBS\\ACTIVITY.009"},
      {"log open",
       [](BbsFiles& files) { files.FailCall(FileCall::kOpen, "BBS\\ACTIVITY.007", 1, kTooManyOpenFiles); },
       "run-time error 4 (too many open files) opening BBS\\ACTIVITY.007"},
      {"log close",
       [](BbsFiles& files) { files.FailCall(FileCall::kClose, "BBS\\ACTIVITY.011", 1, kInvalidFileHandle); },
       "run-time error 6 (invalid file handle) closing BBS\\ACTIVITY.011"},
      {"the long log of node 1",
       [](BbsFiles& files) { files.FailCall(FileCall::kRead, "BBS\\ACTIVITY.001", 1, kReadBeyondEnd); },
       "run-time error 100 (read beyond end of file) reading BBS\\ACTIVITY.001"},
      // An earlier node's failure wins over the later node's failed read.
      {"record write before a failed read",
       [](BbsFiles& files) {
         files.FailCall(FileCall::kRead, "BBS\\ACTIVITY.010", 1, kReadBeyondEnd);
         // Nodes 1 to 4 all have logs and each writes its record once, so the fourth write is node
         // 4's, well before the turn of node 10.
         files.FailCall(FileCall::kWrite, "QUORIXNT.CFG", 4, kDiskWriteError);
       },
       "run-time error 101 (disk write error) writing QUORIXNT.CFG: node record 4"},
      {"bulletin before a failed read",
       [](BbsFiles& files) {
         files.FailCall(FileCall::kRead, "BBS\\ACTIVITY.012", 1, kReadBeyondEnd);
         files.FailCall(FileCall::kCreate, "OUT\\ACT003.BBS", 1, kAccessDenied);
       },
       "run-time error 5 (access denied) creating OUT\\ACT003.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome in_turn = Run(0, true, true, c.plant);
    // Checked against fixed text first, so the comparisons below cannot pass with the same wrong
    // error on both sides.
    EXPECT_EQ(in_turn.error, c.error);
    EXPECT_FALSE(in_turn.screen.empty());
    // The who-called list is not written when a node fails.
    EXPECT_EQ(in_turn.written.count("OUT\\WHO.BBS"), 0u);
    for (const unsigned workers : {1u, 4u}) {
      // Compared part by part, so a mismatch tells whether the error, the screen or the files
      // differ.
      const Outcome ahead = Run(workers, true, true, c.plant);
      EXPECT_EQ(ahead.error, in_turn.error) << workers << " workers";
      EXPECT_EQ(ahead.screen, in_turn.screen) << workers << " workers";
      EXPECT_TRUE(ahead.written == in_turn.written) << workers << " workers";
    }
  }
}

TEST_F(LogsReadAheadTest, ALogReadAheadFromARecordChangedSinceIsReadAgainInTurn) {
  // At node 3's turn, node 8's record comes to hold a LastCall of 08:30.
  const auto change = [](BbsFiles& files) {
    // Must stay without captures, as it is passed to Run as a plain function pointer.
    files.on_update = [](BbsFiles& changed, int update) {
      if (update != 3) return;
      // Starts from the current contents, so the records stored at the turns of nodes 1 and 2 are
      // kept.
      std::string settings = *changed.Contents("QUORIXNT.CFG");
      NodeStats node8;
      // Makes node 8's calls 0 to 4, at 08:00 to 08:28, old, while call 5 at 08:35 stays new. A
      // result read ahead with the earlier cut-off of 0 would still contain them.
      node8.last_call = Stamp(15, 8, 30);
      const auto record = EncodeNodeStats(node8);
      settings.replace(NodeStatsOffset(8), record.size(), reinterpret_cast<const char*>(record.data()), record.size());
      changed.AddFile("QUORIXNT.CFG", settings);
    };
  };
  const Outcome in_turn = Run(0, true, true, change);
  ASSERT_EQ(in_turn.error, "");
  const std::string& who = in_turn.written.at("OUT\\WHO.BBS");
  EXPECT_EQ(who.find("Caller 8-0 "), std::string::npos);  // 08:00, before the new cut-off
  // Node 7 has a call at the same minute and an unchanged record, so its entry shows that node 8's
  // is absent because of the new cut-off.
  EXPECT_NE(who.find("Caller 7-0 "), std::string::npos);
  for (const unsigned workers : {1u, 4u}) EXPECT_TRUE(Run(workers, true, true, change) == in_turn) << workers;
}

TEST(ReadActivityLabels, ABlockCutShortReadsTheRestAsZero) {
  TempDir dir;
  std::vector<std::byte> settings = SettingsFile(TestLabels(), 0);
  settings.resize(kActivityLabelsOffset + 169);  // ends behind the first baud label
  dir.WriteFile("Q.CFG", settings);
  NativeFileSystem files;
  auto labels = ReadActivityLabels(files, dir.Host("Q.CFG"));
  ASSERT_TRUE(labels.ok());
  EXPECT_EQ(labels.value().title_line1, "Quorix Test BBS");
  EXPECT_EQ(labels.value().baud_labels[0], "1200");
  EXPECT_EQ(labels.value().baud_labels[1], "");
  // The last of the seventeen names, so the whole rest of the block has to be filled in, not just
  // the field at the cut.
  EXPECT_EQ(labels.value().activity_names[16], "");
}

}  // namespace
}  // namespace quorix
