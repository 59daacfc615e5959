/*
 * Checks the wording of the run log: durations, the detail setting, the line a section leaves, and
 * warnings. The tests give RunLog temporary streams and a FixedClock, so the elapsed time stays
 * 0.0 s and whole lines can be compared. A section's line takes shape through SectionStarted, then
 * Add and BulletinWritten, then SectionEnded, and is read back before the stream is closed.
 */
#include "screen/run_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/read_back.h"

namespace quorix {
namespace {

using testing::ReadBack;

TEST(FormatDuration, TenthsOfSecondsThenMinutesThenHours) {
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {0, "0.0 s"},           {49, "0.0 s"},          {50, "0.1 s"},           {59'949, "59.9 s"},
      {59'950, "1 min 00 s"}, {192'000, "3 min 12 s"}, {3'599'600, "1 h 00 min"}, {3'900'000, "1 h 05 min"},
      {-5, "0.0 s"},
  };
  // The unit is picked after rounding. 49 ms rounds down to 0.0 s and 50 ms up to 0.1 s; 59'950 ms
  // would round to 60.0 s, so it moves on to 1 min 00 s, and 3'599'600 ms likewise becomes 1 h 00
  // min. A negative time shows as zero.
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(std::chrono::milliseconds(c.ms)), c.text) << c.ms;
}

TEST(ParseLogDetail, TraceOnlyWhenAskedFor) {
  EXPECT_EQ(ParseLogDetail(nullptr), LogDetail::kConcise);
  EXPECT_EQ(ParseLogDetail(""), LogDetail::kConcise);
  EXPECT_EQ(ParseLogDetail("concise"), LogDetail::kConcise);
  EXPECT_EQ(ParseLogDetail("trace"), LogDetail::kTrace);
  // An unknown word gives nullopt rather than a default, so a caller can tell it from a missing
  // value.
  EXPECT_EQ(ParseLogDetail("verbose"), std::nullopt);
}

// A series of node bulletins shows as one range once it is longer than three;
// other bulletins of the section keep their own names and sizes.
TEST(RunLog, ANodeBulletinSeriesShowsAsOneRange) {
  const auto section = [](int nodes) {
    std::FILE* lines = std::tmpfile();
    FixedClock clock(0, CalendarDate{2026, 12, 22});
    RunLog log(clock, RunLogStreams{.lines = lines});
    log.SectionStarted("Act Log, Who Yest");
    log.Add(Tally::kNodesProcessed, static_cast<std::uint64_t>(nodes));
    // The two zeros in the name are fixed text, so the names have three digits only for counts up
    // to 9.
    for (int node = 1; node <= nodes; ++node) {
      log.BulletinWritten("OUT\\ACT00" + std::to_string(node) + ".BBS", 100, true);
    }
    // With the last argument false, this file stays out of the range and its size out of the
    // range's total: 4 x 100 = 400 bytes, then 1 byte of its own.
    log.BulletinWritten("OUT\\WHO.BBS", 1, false);
    EXPECT_TRUE(log.SectionEnded().ok());
    const std::string text = ReadBack(lines);
    std::fclose(lines);
    return text;
  };
  EXPECT_EQ(section(3),
            "Act Log, Who Yest: 3 nodes processed; wrote OUT\\ACT001.BBS (100 bytes), OUT\\ACT002.BBS (100 bytes), "
            "OUT\\ACT003.BBS (100 bytes), OUT\\WHO.BBS (1 byte); took 0.0 s\n");
  EXPECT_EQ(section(4),
            "Act Log, Who Yest: 4 nodes processed; wrote 4 node bulletins OUT\\ACT001.BBS to OUT\\ACT004.BBS "
            "(400 bytes), OUT\\WHO.BBS (1 byte); took 0.0 s\n");
}

// Each count of a section line is in the singular for one and the plural
// otherwise.
TEST(RunLog, CountsAreSingularForOneOnly) {
  const auto section = [](std::uint64_t count) {
    std::FILE* lines = std::tmpfile();
    FixedClock clock(0, CalendarDate{2026, 12, 22});
    RunLog log(clock, RunLogStreams{.lines = lines});
    log.SectionStarted("File List");
    for (const Tally tally : {Tally::kUsersRanked, Tally::kNodesProcessed, Tally::kCallsCounted, Tally::kNewUsers,
                              Tally::kFilesListed, Tally::kAreasListed}) {
      // All tallies get the same count, so one line shows every noun in the same number; files and
      // areas share one phrase.
      log.Add(tally, count);
    }
    EXPECT_TRUE(log.SectionEnded().ok());
    const std::string text = ReadBack(lines);
    std::fclose(lines);
    return text;
  };
  EXPECT_EQ(section(1),
            "File List: 1 user ranked, 1 node processed, 1 call counted, 1 new user, 1 file listed in 1 area; "
            "no bulletin written; took 0.0 s\n");
  EXPECT_EQ(section(2),
            "File List: 2 users ranked, 2 nodes processed, 2 calls counted, 2 new users, 2 files listed in 2 areas; "
            "no bulletin written; took 0.0 s\n");
}

TEST(RunLog, WarningsAreUtf8AndWaitWhileTheWindowHoldsTheTerminal) {
  std::FILE* warnings = std::tmpfile();
  FixedClock clock(0, CalendarDate{2026, 12, 22});
  RunLog log(clock, RunLogStreams{.warnings = warnings, .hold_warnings = true});
  // In code page 437 the byte 84h is a letter, while 07h and 1Bh have the glyphs of a bullet and a
  // left arrow. Control bytes must come out as those glyphs, or they would act on the terminal.
  log.Warn("node 001: J\x84RG\x07", "/srv/bbs/x\x1B");
  EXPECT_EQ(ReadBack(warnings), "");
  // The count rises at once, even while the text is held back.
  EXPECT_EQ(log.warning_count(), 1);
  log.ReleaseWarnings();
  EXPECT_EQ(ReadBack(warnings), "quorix: warning: node 001: J\u00E4RG\u2022 (/srv/bbs/x\u2190)\n");
  log.ReleaseWarnings();  // once only
  EXPECT_EQ(ReadBack(warnings), "quorix: warning: node 001: J\u00E4RG\u2022 (/srv/bbs/x\u2190)\n");
  std::fclose(warnings);
}

TEST(RunLog, AFailedLogWriteIsAFailedScreenWrite) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  FixedClock clock(0, CalendarDate{2026, 12, 22});
  RunLog log(clock, RunLogStreams{.lines = full});
  // /dev/full can be opened but fails when data reaches it. As stdio buffers output, RunStarted
  // can report the failure only if the text is flushed before it returns.
  const Status status = log.RunStarted("QUORIXNT.CFG", "");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, kScreenWriteFailed);
  std::fclose(full);
}

}  // namespace
}  // namespace quorix
