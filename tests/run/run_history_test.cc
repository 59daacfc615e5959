// The run record of --history over whole runs: what runs.jsonl and
// last-run.json hold after one night and after several, that a failed run
// adds nothing, and that a run without --history writes what it always did.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/run/history_bbs.h"
#include "text/cp437.h"

namespace quorix {
namespace {

using testing::FileCall;
using testing::HistoryBbs;
using testing::Json;
using testing::Lines;

TEST(RunHistory, TheRecordOfASmallBbsHoldsEveryMember) {
  HistoryBbs bbs;
  ASSERT_EQ(bbs.Run(), kExitNormal) << bbs.error_line;
  // The values follow from the HistoryBbs data. The one call came at 14:05 at 2400, so it counts
  // under the second baud label and in hour 14, and its Zmodem download at 230 cps fills the first
  // protocol. Of the two file records only DOOM.ZIP is counted, with 2048 bytes as 2 kilobytes.
  // Bob left 0 messages and is missing from that list, and he leads the downloads with 20 against
  // 1.
  const Json expected = Json::parse(R"({
    "schema": "quorix-run/1", "time": "1991-03-16T06:00:00+01:00", "time_zone": "CET", "date": "1991-03-16",
    "bbs": "Test BBS",
    "reports": ["top_transfers", "top_callers", "activity", "combined", "who_called", "file_list", "top_files"],
    "baud_labels": ["1200", "2400", "9600", "14400", "Fax"],
    "protocol_names": ["Zmodem", "Xmodem", "Ymodem", "Kermit", "Sealink", "HSLink", "Jmodem"],
    "activity_names": ["Downloads", "Uploads", "Messages left", "Mail read", "Doors opened", "Bulletins read",
                       "File searches", "Chats", "Sysop pages", "New users", "Logoffs", "Carrier losses",
                       "Time limits", "Questionnaires", "Comments", "News read", "Who is on"],
    "nodes": [{"node": 1, "calls": [0, 1, 0, 0, 0], "cps": [0, 230, 0, 0, 0],
               "protocol_uses": [1, 0, 0, 0, 0, 0, 0], "protocol_cps": [230, 0, 0, 0, 0, 0, 0],
               "activity": [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]}],
    "system": {"calls": [0, 1, 0, 0, 0], "cps": [0, 230, 0, 0, 0],
               "protocol_uses": [1, 0, 0, 0, 0, 0, 0], "protocol_cps": [230, 0, 0, 0, 0, 0, 0],
               "activity": [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]},
    "calls_counted": 1, "new_users": 0, "listed_calls": 1, "callers": 1,
    "calls_per_hour": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0],
    "calls_per_day": {"1991-03-15": 1},
    "files": {"areas": [{"area": 1, "name": "Games", "files": 1, "kilobytes": 2, "downloads": 9}],
              "total": {"areas": 1, "files": 1, "kilobytes": 2, "downloads": 9}},
    "top": {"callers": [{"name": "ALICE CALLER", "value": 50}, {"name": "BOB LOADER", "value": 5}],
            "messages": [{"name": "ALICE CALLER", "value": 3}],
            "uploads": [{"name": "ALICE CALLER", "value": 7}, {"name": "BOB LOADER", "value": 1}],
            "downloads": [{"name": "BOB LOADER", "value": 20}, {"name": "ALICE CALLER", "value": 1}],
            "files": [{"name": "DOOM.ZIP", "area": "Games", "value": 9}]}
  })");
  const std::vector<std::string> lines = Lines(bbs.Runs());
  ASSERT_EQ(lines.size(), 1u);
  // Lines gives the same result with or without a final newline, so the newline is checked by
  // itself. The next run's record needs it to start on a line of its own.
  EXPECT_EQ(bbs.Runs().back(), '\n');
  // Json is the ordered kind, which keeps members as they were parsed. Comparing the dumped text
  // therefore checks their order and the compact form too, not just the values.
  EXPECT_EQ(lines[0], expected.dump()) << "one compact line, its members in their order";
  // The last-run file holds the same record with the list of calls added as its final member; the
  // line in runs.jsonl has only the totals.
  Json last = expected;
  last["calls"] = Json::parse(R"([{"time": "1991-03-15T14:05", "name": "John Smith", "location": "Springfield, IL",
                                   "node": 1, "baud": "2400", "new_user": false}])");
  EXPECT_EQ(bbs.LastRun(), last);
  EXPECT_EQ(bbs.warning_text, "");
}

TEST(RunHistory, EachNightAddsOneLineWithItsOwnCalls) {
  HistoryBbs bbs;
  // The constructor has already logged the 14:05 call, so the first night sees two. The "New user
  // added" line belongs to Ann Lee's block and makes new_users 1.
  bbs.Log({"23:30 Ann Lee [2] - Reno, NV at 9600 03-15-91", "23:31 New user added"});
  ASSERT_EQ(bbs.Run({"--history", "HIST"}, {1991, 3, 16}), kExitNormal) << bbs.error_line;
  // The next night's log holds three more calls, one of them late the day before.
  bbs.Log({"23:50 Bo Diddley [1] - Chicago at 2400 03-15-91", "00:10 Ann Lee [2] - Reno, NV at 14400 03-16-91",
           "14:50 John Smith [1] - Springfield, IL at 2400 03-16-91"});
  ASSERT_EQ(bbs.Run({"--history", "HIST"}, {1991, 3, 17}), kExitNormal) << bbs.error_line;
  // A night without new calls.
  ASSERT_EQ(bbs.Run({"--history", "HIST/"}, {1991, 3, 18}), kExitNormal) << bbs.error_line;

  // Three lines also show that "HIST/" on the third night named the same folder as "HIST".
  const std::vector<std::string> lines = Lines(bbs.Runs());
  ASSERT_EQ(lines.size(), 3u);
  struct Night {
    const char* date;
    const char* per_day;
    std::map<int, int> per_hour;
    std::vector<int> calls;  // per baud class, the system's
    int new_users;
    int callers;
  };
  // On the second night two calls at 2400 and one at 14400 give {0, 2, 0, 1, 0}. The 23:50 call is
  // dated the 15th but was logged after the first run, so it counts on the second night, and the
  // older calls are not counted again.
  const Night nights[] = {
      {"1991-03-16", R"({"1991-03-15": 2})", {{14, 1}, {23, 1}}, {0, 1, 1, 0, 0}, 1, 2},
      {"1991-03-17", R"({"1991-03-15": 1, "1991-03-16": 2})", {{0, 1}, {14, 1}, {23, 1}}, {0, 2, 0, 1, 0}, 0, 3},
      {"1991-03-18", "{}", {}, {0, 0, 0, 0, 0}, 0, 0},
  };
  for (std::size_t n = 0; n < 3; ++n) {
    const Json run = Json::parse(lines[n]);
    const Night& night = nights[n];
    EXPECT_EQ(run["date"], night.date);
    EXPECT_EQ(run["calls_per_day"], Json::parse(night.per_day)) << night.date;
    // The table lists just the hours that had calls; the record must hold all 24, with zeros for
    // the rest.
    std::vector<int> per_hour(24, 0);
    for (const auto& [hour, count] : night.per_hour) per_hour[static_cast<std::size_t>(hour)] = count;
    EXPECT_EQ(run["calls_per_hour"], Json(per_hour)) << night.date;
    EXPECT_EQ(run["system"]["calls"], Json(night.calls)) << night.date;
    // The total comes from the baud classes, 0 + 2 + 0 + 1 + 0 = 3 on the second night, and both
    // call counters of the record must agree with it.
    int listed = 0;
    for (int count : night.calls) listed += count;
    EXPECT_EQ(run["listed_calls"], listed) << night.date;
    EXPECT_EQ(run["calls_counted"], listed) << night.date;
    EXPECT_EQ(run["new_users"], night.new_users) << night.date;
    EXPECT_EQ(run["callers"], night.callers) << night.date;
    EXPECT_EQ(run["nodes"].size(), 1u);
  }
  // A night without calls must write an empty array; a missing member would read as null and fail
  // here.
  EXPECT_EQ(bbs.LastRun()["calls"], Json::array());
  EXPECT_EQ(bbs.LastRun()["date"], "1991-03-18");
}

TEST(RunHistory, AFailedRunAddsNothing) {
  HistoryBbs bbs;
  ASSERT_EQ(bbs.Run(), kExitNormal) << bbs.error_line;
  const std::string runs = bbs.Runs();
  const Json last = bbs.LastRun();
  // With a new call in the log, a run that succeeded would change both history files, so finding
  // them unchanged below means something.
  bbs.Log({"09:00 Ann Lee [2] - Reno, NV at 9600 03-16-91"});
  struct Failure {
    FileCall call;
    const char* path;
  };
  // A bulletin that cannot be written, and the record's own files.
  for (const Failure failure : {Failure{FileCall::kWrite, "OUT\\FILES.TXT"}, Failure{FileCall::kWrite, "HIST\\runs.jsonl"},
                                Failure{FileCall::kCreate, "HIST\\last-run.json"},
                                Failure{FileCall::kRead, "HIST\\runs.jsonl"}}) {
    bbs.files.FailCall(failure.call, failure.path, 1, kDiskWriteError);
    EXPECT_EQ(bbs.Run({"--history", "HIST"}, {1991, 3, 17}), kDiskWriteError) << failure.path;
    // Both files are compared after each failure. When last-run.json cannot be created, runs.jsonl
    // must not have gained its line either, so the two always tell of the same night.
    EXPECT_EQ(bbs.Runs(), runs) << failure.path;
    EXPECT_EQ(bbs.LastRun(), last) << failure.path;
  }
  // A run that fails before the history folder is made leaves none.
  HistoryBbs fresh;
  // The failing bulletin comes before any work on the history, so the folder itself must not
  // appear.
  fresh.files.FailCall(FileCall::kWrite, "OUT\\WHO.BBS", 1, kDiskWriteError);
  EXPECT_EQ(fresh.Run(), kDiskWriteError);
  // The outer value says that the search worked, the inner one whether it found anything.
  EXPECT_FALSE(fresh.files.Search("HIST").value().has_value());
  // A dry run neither.
  EXPECT_EQ(fresh.Run({"--dry-run", "--history", "HIST"}), kExitNormal) << fresh.error_line;
  EXPECT_FALSE(fresh.files.Search("HIST").value().has_value());
  EXPECT_NE(fresh.log_text.find("the history folder HIST is missing"), std::string::npos) << fresh.log_text;
}

TEST(RunHistory, ALastLineCutShortIsSkippedWithAWarning) {
  HistoryBbs bbs;
  ASSERT_EQ(bbs.Run(), kExitNormal) << bbs.error_line;
  const std::string first = Lines(bbs.Runs())[0];
  // Copied while it was written: the second night's line is cut short.
  bbs.files.AddFile("HIST\\runs.jsonl", first + "\n" + first.substr(0, 40));
  ASSERT_EQ(bbs.Run({"--history", "HIST"}, {1991, 3, 17}), kExitNormal) << bbs.error_line;
  const std::vector<std::string> lines = Lines(bbs.Runs());
  // Two lines, not three: the 40-character fragment is dropped from the file. Had the new record
  // been added right behind it, the second line would not parse.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(Json::parse(lines[1])["date"], "1991-03-17");
  EXPECT_EQ(bbs.warning_text,
            "quorix: warning: history runs.jsonl: its last line (2) is not a whole run record (cut short?); it is "
            "skipped\n");
}

TEST(RunHistory, WithoutHistoryTheRunWritesWhatItAlwaysDid) {
  HistoryBbs with;
  HistoryBbs without;
  ASSERT_EQ(with.Run(), kExitNormal) << with.error_line;
  ASSERT_EQ(without.Run({}), kExitNormal) << without.error_line;
  std::map<std::string, std::string> written = with.files.WrittenFiles();
  // erase returns how many entries it removed, so a sum of 2 proves that both history files were
  // written, and it takes them out before the comparison. The names are in upper case because
  // WrittenFiles lists them that way.
  EXPECT_EQ(written.erase("HIST\\RUNS.JSONL") + written.erase("HIST\\LAST-RUN.JSON"), 2u);
  EXPECT_TRUE(written == without.files.WrittenFiles()) << "the same files with the same bytes";
  EXPECT_FALSE(without.files.Search("HIST").value().has_value());
}

TEST(RunHistory, HostileCallerTextGivesValidJson) {
  HistoryBbs bbs;
  // The name mixes quotes, a backslash, control bytes and a CP437 letter. The place is shaped to
  // close the string, the object and the array around it if it were written unescaped.
  const std::string name = "Jo \"Q\" \\ \x01\x1b\x7f M\x81ller";
  const std::string place = "\"}],\"x\":[{\"";
  bbs.Log({"15:00 " + name + " [1] - " + place + " at 9600 03-15-91"});
  ASSERT_EQ(bbs.Run(), kExitNormal) << bbs.error_line;
  const Json last = bbs.LastRun();
  // The 15:00 call follows the 14:05 one, so it is entry 1. A third entry would mean that the
  // place text had broken out of its string.
  ASSERT_EQ(last["calls"].size(), 2u);
  EXPECT_EQ(last["calls"][1]["name"], Cp437ToUtf8(name));
  EXPECT_EQ(last["calls"][1]["location"], Cp437ToUtf8(place));
  EXPECT_EQ(last["callers"], 2);
  EXPECT_TRUE(Json::accept(Lines(bbs.Runs())[0]));
}


}  // namespace
}  // namespace quorix
