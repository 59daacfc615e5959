/*
 * Checks the JSON text that keeps a history of runs: which lines of an existing runs.jsonl
 * survive, and what a new run adds. KeptRunLines gets damaged and whole files, with WarningList
 * catching what it reports. RunLine and LastRunText get the fixed Context() and a RunRecord filled
 * by the test, and their output is parsed back and compared as JSON. The two writers are tied
 * together at the end: a run's line must equal its last-run text without the calls.
 */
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
    // Text and path are joined so that one string comparison covers both.
    warnings.push_back(std::string(text) + " | " + std::string(host_path));
  }
  std::vector<std::string> warnings;
};

// One input text, the text that must be kept, and the full list of warnings expected for it.
struct KeptCase {
  const char* label;
  std::string text;
  std::string kept;
  std::vector<std::string> warnings;
};

TEST(KeptRunLines, WholeLinesStayAsTheyAreAndOthersAreSkippedWithAWarning) {
  // The member "later" is one this schema's other test line lacks; the line must come back byte
  // for byte, not rewritten from known members.
  const std::string a = R"({"schema":"quorix-run/1","later":{"member":[1,2]}})";
  const std::string b = R"({"schema":"quorix-run/1","date":"2027-01-03"})";
  // Cut in the middle of a key, so it begins like a run record but does not parse.
  const std::string cut = R"({"schema":"quorix-run/1","da)";
  // Line numbers count from 1, so the damaged line after one whole line is 2. Damage in the last
  // line has its own wording.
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
    // A fresh list for each case, compared whole: an extra warning fails as surely as a missing
    // one.
    WarningList report;
    EXPECT_EQ(KeptRunLines(c.text, report, "/h/runs.jsonl"), c.kept) << c.label;
    EXPECT_EQ(report.warnings, c.warnings) << c.label;
  }
}

// Values that need care on the way to JSON. The offset is in minutes, so -330 is written as
// -05:30. Byte 0x82 is é in code page 437, the quotes need escaping and the trailing spaces are
// dropped. The zone's 0xFF is not valid UTF-8 and becomes U+FFFD.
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
  // ordered_json compares members in order, so this also fixes the order in which they are
  // written.
  EXPECT_EQ(run, Json::parse(R"({"schema": "quorix-run/1", "time": "2027-01-03T05:00:12-05:30",
                                 "time_zone": "Asia/\ufffd", "date": "2027-01-03", "bbs": "Caf\u00e9 \"Q\" BBS",
                                 "reports": ["who_called"]})"));
  // A list that is present but empty is written as an empty array; one that was never set leaves
  // no member at all.
  record.top_files.emplace();
  EXPECT_EQ(Json::parse(RunLine(Context(), record))["top"], Json::parse(R"({"files": []})"));
}

RunRecord::Call MakeCall(std::uint32_t time, std::string_view name, std::string_view location, int node,
                         std::string_view baud, bool new_user) {
  return {time, name, location, static_cast<std::uint16_t>(node), baud, new_user};
}

TEST(LastRunText, HostileCallerTextParsesBack) {
  RunRecord record;
  record.baud_labels = {"300", "1200", "2400", "9600", "Fax    "};
  record.calls.emplace();
  // The time is written to the minute, without rounding: 23:59:58 gives 23:59.
  record.calls->push_back(MakeCall(PackDateTime(2027, 1, 2, 23, 59, 58), "Ann \"Q\" \\", "\\\"\n\r\t", 12, "Fax    ", true));
  record.calls->push_back(MakeCall(PackDateTime(2027, 1, 2, 0, 1, 0), "Bob", "", 255, "2400", false));
  // The same name as the first call, so these three calls count as two callers.
  record.calls->push_back(MakeCall(PackDateTime(2027, 1, 1, 7, 0, 0), "Ann \"Q\" \\", "Reno", 1, "300", false));
  // Every byte but 0, in names of 24.
  std::vector<std::string> names;
  // Starts at 1, 25 and so on up to 241, which makes 11 names; the last holds only the 15 bytes
  // 241 to 255.
  for (int byte = 1; byte < 256; byte += 24) {
    std::string name;
    for (int b = byte; b < byte + 24 && b < 256; ++b) name += static_cast<char>(b);
    names.push_back(name);
    record.calls->push_back(MakeCall(PackDateTime(2027, 1, 2, 12, 0, 0), name, name, 3, "9600", false));
  }
  const std::string text = LastRunText(Context(), record);
  ASSERT_EQ(text.back(), '\n');
  const Json last = Json::parse(text);
  const Json& calls = last["calls"];
  ASSERT_EQ(calls.size(), 3 + names.size());
  Json first = Json::parse(R"({"time": "2027-01-02T23:59", "name": "Ann \"Q\" \\", "location": "",
                                "node": 12, "baud": "Fax", "new_user": true})");
  first["location"] = Cp437ToUtf8("\\\"\n\r\t");  // control bytes as their glyphs, as the log shows them
  EXPECT_EQ(calls[0], first);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(calls[3 + i]["name"], Cp437ToUtf8(names[i])) << i;
    EXPECT_EQ(calls[3 + i]["location"], Cp437ToUtf8(names[i])) << i;
  }
  EXPECT_EQ(last["baud_labels"], Json::parse(R"(["300", "1200", "2400", "9600", "Fax"])"));
  EXPECT_EQ(last["listed_calls"], 3 + names.size());
  EXPECT_EQ(last["callers"], 2 + names.size());
  // 2 January has two of the calls above and the 11 generated ones. The days come out in rising
  // order although the calls were added latest first.
  EXPECT_EQ(last["calls_per_day"], Json::parse(R"({"2027-01-01": 1, "2027-01-02": 13})"));
  EXPECT_EQ(last["calls_per_hour"][0], 1);
  EXPECT_EQ(last["calls_per_hour"][12], names.size());
  EXPECT_EQ(last["calls_per_hour"][7], 1);
  EXPECT_EQ(last["calls_per_hour"][23], 1);
  // The line of runs.jsonl is the same object without the calls.
  Json without = last;
  // Erasing keeps the order of the other members, so the dumped text can be compared with the line
  // byte for byte.
  without.erase("calls");
  EXPECT_EQ(RunLine(Context(), record), without.dump());
}

}  // namespace
}  // namespace quorix
