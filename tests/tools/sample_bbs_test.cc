/*
 * Writes small and medium sample bulletin boards into temporary directories and checks them in two
 * ways: by parsing the written files directly, and by running the QUORIX_PROGRAM executable on
 * them and reading what it leaves behind. Each test builds its own directories, so the tests
 * depend on no order among themselves. Within a test the sample must be written first, which is
 * why that result is asserted before any file is read. The seed and the day passed as today are
 * fixed values, so expected dates and counts can be written out as constants.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <cctype>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "activity/node_stats.h"
#include "records/byte_reader.h"
#include "host/host_config.h"
#include "settings/settings_record.h"
#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs.h"
#include "tools/settings_text.h"
#include "tools/tool_error.h"

namespace quorix::tools {
namespace {

using quorix::testing::TempDir;

// Views the string's bytes without copying them, so the string must outlive the span. A temporary
// string would do only within the same full expression.
std::span<const std::byte> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

// Splits at CR LF and drops the pair. A last piece without a line end is kept, while a final CR LF
// adds no empty line: "a\r\nb" and "a\r\nb\r\n" both give two lines, and an empty text gives none.
// A lone LF stays inside its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The date literals further down, such as 12-19-26 and the history's 5 December, are worked out
// from this day and must change with it.
constexpr std::chrono::year_month_day kToday{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{22}};

Result<SampleSummary> WriteSmall(const TempDir& dir, std::uint64_t seed,
                                 std::chrono::year_month_day today = kToday) {
  return WriteSampleBbs(dir.path(), seed, SampleSize::kSmall, today);
}

TEST(SampleBbs, IsTheSameForASeed) {
  TempDir first, second, other;
  auto a = WriteSmall(first, 7);
  ASSERT_TRUE(a.ok()) << Describe(a.error());
  ASSERT_TRUE(WriteSmall(second, 7).ok());
  ASSERT_TRUE(WriteSmall(other, 8).ok());
  int differing = 0;
  for (const std::string& file : a.value().files) {
    // An entry ending in a slash names a directory, which has no contents to compare.
    if (file.back() == '/') continue;
    // Comparing inside EXPECT_TRUE makes a mismatch print the file's name instead of both files'
    // whole contents.
    EXPECT_TRUE(first.ReadFile(file) == second.ReadFile(file)) << file;
    // The comparison adds 0 or 1. Files may legitimately be equal under two seeds, so only a
    // minimum number of differences is required below.
    differing += first.ReadFile(file) != other.ReadFile(file);
  }
  EXPECT_GE(differing, 4) << "another seed gives other users, files and logs";
}

TEST(SampleBbs, HoldsTheHostFilesTheSettingsPointTo) {
  TempDir dir;
  auto summary = WriteSmall(dir, 1);
  ASSERT_TRUE(summary.ok());
  const std::string settings_bytes = dir.ReadFile("QUORIXNT.CFG");
  // Asserted, not just expected, because the parsing and the subspan further down read at fixed
  // offsets in these bytes.
  ASSERT_EQ(settings_bytes.size(), kFullSettingsFileSize);
  const SettingsRecord settings = ParseSettingsRecord(Bytes(settings_bytes));
  // Stepping by integer relies on the report flags having consecutive values from kFileList to
  // kWhoYest.
  for (int flag = kFileList; flag <= kWhoYest; ++flag) EXPECT_TRUE(settings.on(static_cast<ReportFlag>(flag)));
  EXPECT_EQ(settings.home_dir, "BBS\\");
  EXPECT_EQ(settings.activity_dir, "OUT\\");
  EXPECT_EQ(settings.who_called_path, "OUT\\WHOCALLD.BBS");
  EXPECT_EQ(settings.area_switches[2], 0);  // area 3 off
  EXPECT_EQ(settings.area_switches[4], 2);  // area 5: 2 is not on
  // The nodes switched on are the nodes logged, 1 to 3.
  for (int node = 1; node <= 5; ++node) {
    EXPECT_EQ(settings.node_switches[node - 1] != 0, node <= 3) << node;
    EXPECT_EQ(dir.Exists("BBS/ACTIVITY.00" + std::to_string(node)), node <= 3) << node;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.Host("OUT")));

  const std::string host = dir.ReadFile("BBS/MAKEWILD.DAT");
  // Taking the first kHostConfigRecordSize bytes of a shorter span is undefined, so the test must
  // stop here if the file is too small.
  ASSERT_GE(host.size(), kHostConfigRecordSize);
  const HostConfig config = ParseHostConfig(Bytes(host).first(kHostConfigRecordSize));
  EXPECT_EQ(config.files_dir, "BBS\\FILES\\");
  EXPECT_EQ(config.users_dir, "BBS\\USERS\\");
  EXPECT_EQ(config.extension_count, 3);
  // The file must be whole records with nothing before or after them: 50 users of 870 + 12 = 882
  // bytes make 44100.
  EXPECT_EQ(dir.ReadFile("BBS/USERS/ALLUSERS.DAT").size(), 50u * (870 + 4 * 3));
  EXPECT_EQ(dir.ReadFile("BBS/FILES/ALLFILES.DAT").size(), 101u * 297);
  EXPECT_EQ(dir.ReadFile("BBS/FILEAREA.DAT").size(), 6u * 303);

  // Node 2's history already holds its first day.
  const NodeStats history = DecodeNodeStats(Bytes(settings_bytes).subspan(NodeStatsOffset(2), 220));
  EXPECT_NE(history.last_call, 0);
}

// Header lines in the shape the log reader takes apart: time, name before
// " [", "]" and three characters before the location, " at" and a baud
// label (or " on " for a local call), the date as the last eight characters.
TEST(SampleBbs, LogHeaderLinesHaveTheReadersShape) {
  TempDir dir;
  ASSERT_TRUE(WriteSmall(dir, 3).ok());
  const ActivityLabels labels = DefaultActivityLabels();
  int headers = 0, local = 0, new_users = 0, cps_lines = 0;
  for (const char* log : {"BBS/ACTIVITY.001", "BBS/ACTIVITY.002", "BBS/ACTIVITY.003"}) {
    const std::vector<std::string> lines = Lines(dir.ReadFile(log));
    // A line starting with '-' arms this flag, and the next line that does not start with one is
    // taken as a call header and clears it. Several separators in a row therefore still lead to
    // one header.
    bool after_separator = false;
    // Everything before a log's first separator is skipped, and is not counted either.
    bool preamble = true;
    for (const std::string& line : lines) {
      if (!line.empty() && line[0] == '-') {
        after_separator = true;
        preamble = false;
        continue;
      }
      if (preamble) continue;
      if (line.find("New user added") != std::string::npos) ++new_users;
      // A match proves the line is not empty, so back() is valid; the order of the two conditions
      // matters.
      if (line.find("(CPS = ") != std::string::npos && line.back() == ')') ++cps_lines;
      // A line holding only the 0x1A end-of-file mark may follow the last separator and is no
      // header.
      if (!after_separator || line == "\x1A") continue;
      after_separator = false;
      ++headers;
      SCOPED_TRACE(line);
      // This minimum length covers the fixed indexes into the time and the last eight characters
      // taken for the date.
      ASSERT_GE(line.size(), 30u);
      EXPECT_TRUE(isdigit(line[0]) && isdigit(line[1]) && line[2] == ':' && isdigit(line[3]) && isdigit(line[4]));
      const std::size_t open = line.find('[');
      const std::size_t close = line.find(']');
      ASSERT_NE(open, std::string::npos);
      ASSERT_NE(close, std::string::npos);
      EXPECT_EQ(line[open - 1], ' ');
      EXPECT_GT(open, 8u) << "a name of at least one character";
      EXPECT_EQ(line.substr(close + 1, 3), " - ");
      const std::size_t at = line.find(" at");
      const std::size_t on = line.find(" on ");
      ASSERT_NE(on, std::string::npos);
      if (at == std::string::npos) {
        ++local;
      } else {
        // find returns the first match, so a caller's name containing " at" would put the position
        // before the bracket and fail here.
        EXPECT_GT(at, close + 2) << "no \" at\" before the location";
        EXPECT_LT(at, on);
        int labels_found = 0;
        // Counts every label found anywhere in the line. Exactly one may match, so a label
        // contained in another one would be caught as two.
        for (const std::string& label : labels.baud_labels) labels_found += line.find(label) != std::string::npos;
        EXPECT_EQ(labels_found, 1);
      }
      const std::string date = line.substr(line.size() - 8);
      EXPECT_TRUE(isdigit(date[0]) && isdigit(date[1]) && date[2] == '-' && isdigit(date[3]) &&
                  isdigit(date[4]) && date[5] == '-' && isdigit(date[6]) && isdigit(date[7]))
          << date;
    }
  }
  // The checks inside the loop pass trivially if no header is ever recognised; these totals over
  // the three logs make sure there was something to check.
  EXPECT_GE(headers, 30);
  EXPECT_GT(cps_lines, 10);
  EXPECT_GE(new_users + local, 1);
}

TEST(SampleBbs, QuorixRunsOnIt) {
  TempDir dir;
  ASSERT_TRUE(WriteSmall(dir, 1).ok());
  {
    quorix::testing::ScopedCurrentDir here(dir.path());
    EXPECT_EQ(quorix::testing::RunProgram(QUORIX_PROGRAM, "", "run.log"), 0) << dir.ReadFile("run.log");
  }
  for (const char* bulletin : {"OUT/ACT000.BBS", "OUT/ACT001.BBS", "OUT/ACT002.BBS", "OUT/ACT003.BBS",
                               "OUT/WHOCALLD.BBS", "OUT/FILES.TXT", "OUT/TOPFILES.BBS", "OUT/TOPCALL.BBS",
                               "OUT/TOPUPDN.BBS"}) {
    EXPECT_TRUE(dir.Exists(bulletin)) << bulletin;
  }
  EXPECT_FALSE(dir.Exists("OUT/ACT004.BBS")) << "node 4 is off";
  EXPECT_FALSE(dir.Exists("OUT/ACT005.BBS")) << "node 5 has no log either";

  // The calls are the days before today: the who-called list has callers.
  const std::vector<std::string> who = Lines(dir.ReadFile("OUT/WHOCALLD.BBS"));
  // A line counts as a caller's when it contains a comma followed by a space.
  const auto callers =
      std::count_if(who.begin(), who.end(), [](const std::string& line) { return line.find(", ") != std::string::npos; });
  EXPECT_GT(callers, 10);
  // No figure overflows its cell: every table row is as wide as the frame.
  for (const char* bulletin : {"OUT/TOPUPDN.BBS", "OUT/TOPCALL.BBS", "OUT/TOPFILES.BBS", "OUT/WHOCALLD.BBS"}) {
    // Starts at zero for each bulletin; the first table line sets the width that the later ones
    // must match.
    std::size_t frame = 0;
    for (const std::string& line : Lines(dir.ReadFile(bulletin))) {
      std::string shown;  // without the colour codes
      for (std::size_t i = 0; i < line.size(); ++i) {
        // A code is any two characters between two '@', and it takes no room on screen. In "@1F@x"
        // the index moves from 0 to 3, the loop steps to 4, and only "x" is kept. An '@' without a
        // partner three places on is kept as text.
        if (line[i] == '@' && i + 3 < line.size() && line[i + 3] == '@') {
          i += 3;
          continue;
        }
        shown += line[i];
      }
      const std::size_t text = shown.find_first_not_of(' ');
      // Without the cast, bytes above 0x7F would be negative where char is signed and would never
      // equal the constants below. A blank line yields a space and is skipped.
      const auto first = static_cast<unsigned char>(text == std::string::npos ? ' ' : shown[text]);
      if (first != 0xB3 && first != 0xD5 && first != 0xC6 && first != 0xD4) continue;  // rows and frame lines
      if (frame == 0) frame = shown.size();
      // The size includes leading spaces, so a row indented differently from the frame fails too.
      EXPECT_EQ(shown.size(), frame) << bulletin << ": " << shown;
    }
  }
}

TEST(SampleBbs, CallsAreDatedOnTheDaysBeforeToday) {
  TempDir dir, again, later;
  ASSERT_TRUE(WriteSmall(dir, 1).ok());
  ASSERT_TRUE(WriteSmall(again, 1).ok());
  ASSERT_TRUE(WriteSmall(later, 1, {std::chrono::year{2027}, std::chrono::month{3}, std::chrono::day{1}}).ok());
  EXPECT_TRUE(dir.ReadFile("BBS/ACTIVITY.001") == again.ReadFile("BBS/ACTIVITY.001"));
  EXPECT_TRUE(dir.ReadFile("QUORIXNT.CFG") == again.ReadFile("QUORIXNT.CFG"));
  // The small sample logs three days: 19 to 21 December for a today of the 22nd.
  const std::string log = dir.ReadFile("BBS/ACTIVITY.003");
  for (const char* date : {"12-19-26", "12-20-26", "12-21-26"}) EXPECT_NE(log.find(date), std::string::npos) << date;
  EXPECT_EQ(log.find("12-22-26"), std::string::npos);
  // The log also has a console line dated the day before its three days of calls, here the 18th.
  EXPECT_NE(log.find("Local console on 12-18-26"), std::string::npos);
  // Across a month and a leap-free February: 26 to 28 February 2027.
  const std::string later_log = later.ReadFile("BBS/ACTIVITY.003");
  EXPECT_NE(later_log.find("02-26-27"), std::string::npos);
  EXPECT_NE(later_log.find("02-28-27"), std::string::npos);
  EXPECT_EQ(later_log.find("03-01-27"), std::string::npos);
  // Node 2's history starts two weeks before the logged days.
  const std::string settings = dir.ReadFile("QUORIXNT.CFG");
  const auto history = NodeStatsInFile(std::as_bytes(std::span<const char>(settings.data(), settings.size())), 2);
  ASSERT_TRUE(history.has_value());
  // Two weeks before the first logged day: 19 December less 14 days is the 5th.
  EXPECT_EQ(history->first_call, static_cast<std::int32_t>(PackDateTime(2026, 12, 5, 9, 14, 0)));

  // These fail in turn for a 29 February outside a leap year, a year too early, a year too late, a
  // one-digit month, a trailing character and no text at all.
  for (const char* refused : {"2026-02-29", "1980-06-01", "2108-01-01", "2026-1-01", "2026-12-22x", ""}) {
    EXPECT_FALSE(ParseSampleDay(refused).has_value()) << refused;
  }
  EXPECT_TRUE(ParseSampleDay("2028-02-29").has_value());
}

}  // namespace
}  // namespace quorix::tools

namespace quorix::tools {
namespace {

// What the sample says it holds is what a first run counts; the demo's small
// sample switches on exactly the nodes it logs, so that run warns of nothing.
TEST(SampleBbs, AFirstRunCountsTheCallsTheSampleReports) {
  for (const SampleSize size : {SampleSize::kSmall, SampleSize::kMedium}) {
    TempDir dir;
    const Result<SampleSummary> summary = WriteSampleBbs(dir.path(), 1, size, kToday);
    ASSERT_TRUE(summary.ok());
    {
      quorix::testing::ScopedCurrentDir here(dir.path());
      EXPECT_EQ(quorix::testing::RunProgram(QUORIX_PROGRAM, "", "run.log", "run.err"), 0) << dir.ReadFile("run.err");
    }
    const std::string log = dir.ReadFile("run.log");
    // The wording must match the program's own summary line; 3 nodes and 40 calls would give "3
    // nodes processed, 40 calls counted".
    const std::string counted = std::to_string(summary.value().nodes_with_logs) + " nodes processed, " +
                                std::to_string(summary.value().calls) + " calls counted";
    EXPECT_NE(log.find(counted), std::string::npos) << counted << "\n" << log;
    if (size == SampleSize::kSmall) {
      EXPECT_EQ(dir.ReadFile("run.err"), "");
      EXPECT_NE(log.find("no warnings"), std::string::npos) << log;
      EXPECT_FALSE(ShapeOf(size).odd_nodes);
    } else {
      EXPECT_TRUE(ShapeOf(size).odd_nodes);
      // The medium sample includes a node the program skips with a message on its error output,
      // yet the run above must still exit with 0.
      EXPECT_NE(dir.ReadFile("run.err").find("node 017: skipped"), std::string::npos) << dir.ReadFile("run.err");
    }
  }
}

}  // namespace
}  // namespace quorix::tools
