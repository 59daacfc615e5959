#include "history/history_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "text/cp437.h"

namespace quorix {
namespace {

using Json = nlohmann::ordered_json;

// Keeps the warnings it is given.
class WarningList : public RunReport {
 public:
  void Add(Tally, std::uint64_t) override {}
  void BulletinWritten(std::string_view, std::uint64_t, bool) override {}
  void Warn(std::string_view text, std::string_view host_path) override {
    warnings.push_back(std::string(text) + " | " + std::string(host_path));
  }
  std::vector<std::string> warnings;
};

struct KeptCase {
  const char* label;
  std::string text;
  std::string kept;
  std::vector<std::string> warnings;
};

TEST(KeptRunLines, WholeLinesStayAsTheyAreAndOthersAreSkippedWithAWarning) {
  const std::string a = R"({"schema":"quorix-run/1","later":{"member":[1,2]}})";
  const std::string b = R"({"schema":"quorix-run/1","date":"2027-01-03"})";
  const std::string cut = R"({"schema":"quorix-run/1","da)";
  const std::string last = "history runs.jsonl: its last line (2) is not a whole run record (cut short?); it is "
                           "skipped | /h/runs.jsonl";
  const KeptCase cases[] = {
      {"empty", "", "", {}},
      {"whole lines", a + "\n" + b + "\n", a + "\n" + b + "\n", {}},
      {"no line end after the last", a + "\n" + b, a + "\n" + b + "\n", {}},
      {"CR LF ends", a + "\r\n" + b + "\r\n", a + "\n" + b + "\n", {}},
      {"empty lines", "\n" + a + "\n\n \n", a + "\n", {}},
      {"last line cut short", a + "\n" + cut, a + "\n", {last}},
      {"last line cut short with its end", a + "\n" + cut + "\n", a + "\n", {last}},
      {"a line cut short before others",
       cut + "\n" + a + "\n",
       a + "\n",
       {"history runs.jsonl: line 1 is not a whole run record (cut short?); it is skipped | /h/runs.jsonl"}},
      {"a line of zero bytes (a disk that filled)", a + "\n" + std::string(9, '\0'), a + "\n", {last}},
  };
  for (const KeptCase& c : cases) {
    WarningList report;
    EXPECT_EQ(KeptRunLines(c.text, report, "/h/runs.jsonl"), c.kept) << c.label;
    EXPECT_EQ(report.warnings, c.warnings) << c.label;
  }
}

RunContext Context() {
  RunContext context;
  context.started = LocalTimestamp{2027, 1, 3, 5, 0, 12, -330};
  context.time_zone = "Asia/\xff";  // TZ as set, whatever its bytes
  context.date = CalendarDate{2027, 1, 3};
  context.bbs = "Caf\x82 \"Q\" BBS   ";
  context.reports = {"who_called"};
  return context;
}

TEST(RunLine, OnlyThePartsThatRanAreWritten) {
  RunRecord record;
  const Json run = Json::parse(RunLine(Context(), record));
  EXPECT_EQ(run, Json::parse(R"({"schema": "quorix-run/1", "time": "2027-01-03T05:00:12-05:30",
                                 "time_zone": "Asia/\ufffd", "date": "2027-01-03", "bbs": "Caf\u00e9 \"Q\" BBS",
                                 "reports": ["who_called"]})"));
  record.top_files.emplace();
  EXPECT_EQ(Json::parse(RunLine(Context(), record))["top"], Json::parse(R"({"files": []})"));
}

TEST(LastRunText, HostileCallerTextParsesBack) {
  RunRecord record;
  record.baud_labels = {"300", "1200", "2400", "9600", "Fax    "};
  std::string every_byte;
  for (int byte = 1; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  record.calls = std::vector<RunRecord::Call>{
      {PackDateTime(2027, 1, 2, 23, 59, 58), every_byte, "\\\"\n\r\t", 12, "Fax    ", true},
      {PackDateTime(2027, 1, 2, 0, 1, 0), every_byte, "", 255, "2400", false},
      {PackDateTime(2027, 1, 1, 7, 0, 0), "Ann", "Reno", 1, "300", false},
  };
  const std::string text = LastRunText(Context(), record);
  ASSERT_EQ(text.back(), '\n');
  const Json last = Json::parse(text);
  const Json& calls = last["calls"];
  ASSERT_EQ(calls.size(), 3u);
  Json first = Json::parse(R"({"time": "2027-01-02T23:59", "name": "", "location": "\\\"\n\r\t",
                                "node": 12, "baud": "Fax", "new_user": true})");
  first["name"] = Cp437ToUtf8(every_byte);
  first["location"] = Cp437ToUtf8("\\\"\n\r\t");  // control bytes as their glyphs, as the log shows them
  EXPECT_EQ(calls[0], first);
  EXPECT_EQ(calls[1]["name"], Cp437ToUtf8(every_byte));
  EXPECT_EQ(last["baud_labels"], Json::parse(R"(["300", "1200", "2400", "9600", "Fax"])"));
  EXPECT_EQ(last["listed_calls"], 3);
  EXPECT_EQ(last["callers"], 2);
  EXPECT_EQ(last["calls_per_day"], Json::parse(R"({"2027-01-01": 1, "2027-01-02": 2})"));
  EXPECT_EQ(last["calls_per_hour"][0], 1);
  EXPECT_EQ(last["calls_per_hour"][7], 1);
  EXPECT_EQ(last["calls_per_hour"][23], 1);
  // The line of runs.jsonl is the same object without the calls.
  Json without = last;
  without.erase("calls");
  EXPECT_EQ(RunLine(Context(), record), without.dump());
}

}  // namespace
}  // namespace quorix
