/*
 * Compares the bulletin file, byte for byte, with text assembled from the screen pieces below.
 * Each test fills a CallerList, and Write turns it into a file in a temporary directory and reads
 * that back. The head appears once, the column head again after each page break, and the tail
 * closes the text. The last test takes the output made without a pool as the reference for output
 * made with worker threads.
 */
#include "activity/who_called_bulletin.h"

#include <gtest/gtest.h>

#include "files/native_file_system.h"
#include "tests/activity/activity_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_workers.h"

namespace quorix {
namespace {

using testing::FirstDifference;
using testing::Repeat;
using testing::TempDir;

// These constants are built in the order they stand in, so kScreenHead and kPageBreak must stay
// below the pieces they join. The bytes above 0x7F are box-drawing characters of code page 437.
const std::string kHead = "@CLS@\r\n" + std::string(30, ' ') + "@0F@ Who Called Yesterday\r\n";
const std::string kTop = " @1F@\xD5" + Repeat(0xCD, 73) + "\xB8@07@\r\n";
// Leaving out the @..@ codes, 73 characters stand between the two borders, as many as the 0xCD
// bytes in the rules above and below.
const std::string kColumns = " @1F@\xB3@1A@ New Time  Who" + std::string(22, ' ') + "From" + std::string(21, ' ') +
                             "Node  Baud @1F@ \xB3@07@\r\n";
const std::string kRule = " @1F@\xC6" + Repeat(0xCD, 73) + "\xB5@07@\r\n";
const std::string kBottom = " @1F@\xD4" + Repeat(0xCD, 73) + "\xBE@07@\r\n";
const std::string kScreenHead = kTop + kColumns + kRule;
const std::string kPageBreak = kBottom + "@PAUSE@\r\n@CLS@\r\n" + kScreenHead;

// The summary must bring its own padding: with both counts three wide it has 39 characters, and 22
// + 39 + 12 fills the 73 columns. A longer count moves the right border outwards.
std::string Tail(const std::string& summary) {
  return kRule + " @1F@\xB3@1A@           There were " + summary + "            @1F@\xB3@07@\r\n" + kBottom +
         std::string(38, ' ') + "Quorix v4.0 - from the Quorix Team\r\n@PAUSE@\r\n";
}

// Returns the bytes found on disk, not what the writer reports, and checks the reported size
// against them. The file is read before `dir` goes out of scope.
std::string Write(const CallerList& callers, const Workers& workers = Workers()) {
  TempDir dir;
  NativeFileSystem files;
  const Result<std::uint64_t> written = WriteWhoCalledBulletin(files, callers, dir.Host("WHOCALL.BBS"), workers);
  EXPECT_TRUE(written.ok()) << (written.ok() ? "" : written.error().Describe());
  const std::string bytes = dir.ReadFile("WHOCALL.BBS");
  if (written.ok()) {
    EXPECT_EQ(written.value(), bytes.size());  // the size the run's log shows
  }
  return bytes;
}

TEST(WriteWhoCalledBulletin, EmptyList) {
  const std::string expected = kHead + kScreenHead + Tail("  0 new users yesterday from   0 calls.");
  const std::string actual = Write(CallerList());
  EXPECT_EQ(actual, expected) << FirstDifference(expected, actual);
}

TEST(WriteWhoCalledBulletin, EntryLineLayout) {
  CallerList callers;
  // Inserted before the call with time 1 but expected after it, so the lines must follow the times
  // and not the insertions.
  callers.InsertCaller(2, CallerEntry{' ', "15:00", "A Name That Is Longer Than 24", "255", "", "Fax"});
  callers.InsertCaller(1, CallerEntry{'*', "14:05", "John Smith", "  7", "Springfield, IL", "2400"});
  // The baud text is set right in 8 places. This one has 10 characters, so nothing separates it
  // from the node number and the line grows from 73 to 75 columns.
  callers.InsertCaller(3, CallerEntry{' ', "9:5", "B", " 12", "A Place Of Exactly 24 Ch", "14400/V.42"});
  callers.InsertCaller(4, CallerEntry{' ', "", "", "", "", ""});
  const std::string expected =
      kHead + kScreenHead +
      " @1F@\xB3@1E@  *  14:05 John Smith               Springfield, IL            7    2400 @1F@\xB3@07@\r\n"
      // A listed name keeps its first 24 characters and fills its column.
      " @1F@\xB3@1E@     15:00 A Name That Is Longer Th " + std::string(24, ' ') + " 255     Fax @1F@\xB3@07@\r\n" +
      // A baud text wider than its cell pushes the line end to the right.
      " @1F@\xB3@1E@       9:5 B" + std::string(23, ' ') + " A Place Of Exactly 24 Ch  1214400/V.42 @1F@\xB3@07@\r\n" +
      " @1F@\xB3@1E@" + std::string(73, ' ') + "@1F@\xB3@07@\r\n" +
      Tail("  1 new users yesterday from   4 calls.");
  const std::string actual = Write(callers);
  EXPECT_EQ(actual, expected) << FirstDifference(expected, actual);
}

TEST(WriteWhoCalledBulletin, PagesBeforeThe16thAnd32ndCalls) {
  CallerList callers;
  // One slot more than there are calls, so that the index is the call's number; slot 0 stays
  // empty.
  std::string entries[34];
  for (int i = 1; i <= 33; ++i) {
    const std::string name = "Caller " + std::to_string(100 + i);
    callers.InsertCaller(static_cast<PackedDateTime>(i), CallerEntry{i % 10 == 0 ? '*' : ' ', "12:00", name, "  1",
                                                                      "Town", "2400"});
    entries[i] = std::string(" @1F@\xB3@1E@  ") + (i % 10 == 0 ? "*" : " ") + "  12:00 " + name +
                 std::string(14, ' ') + " Town" + std::string(20, ' ') + "   1    2400 @1F@\xB3@07@\r\n";
  }
  std::string expected = kHead + kScreenHead;
  for (int i = 1; i <= 33; ++i) {
    // The first screen holds 15 calls below the two head lines, the second holds calls 16 to 31,
    // and the third starts with call 32.
    if (i == 16 || i == 32) expected += kPageBreak;
    expected += entries[i];
  }
  expected += Tail("  3 new users yesterday from  33 calls.");
  const std::string actual = Write(callers);
  EXPECT_EQ(actual, expected) << FirstDifference(expected, actual);
}

// Blocks of calls formatted by worker threads give the same text, screen
// breaks and counts as lines written one by one.
TEST(WriteWhoCalledBulletin, LinesFormattedBySeveralThreadsComeOutInListOrder) {
  CallerList callers;
  const int count = 12 * 1024 + 77;
  for (int i = 0; i < count; ++i) {
    // Three calls share each time, so ties also fall across the borders of blocks. Every seventh
    // call is new: 0, 7, ... 12362 makes the 1767 expected below.
    callers.InsertCaller(static_cast<PackedDateTime>(i / 3), CallerEntry{i % 7 == 0 ? '*' : ' ', "12:00",
                                                                         "Caller " + std::to_string(i), "  1", "Town",
                                                                         "2400"});
  }
  const std::string one_by_one = Write(callers);
  std::size_t breaks = 0;
  for (std::size_t at = 0; (at = one_by_one.find(kPageBreak, at)) != std::string::npos; at += kPageBreak.size()) {
    ++breaks;
  }
  // 12365 / 16 gives 772 breaks, one before each call whose number is a multiple of 16.
  EXPECT_EQ(breaks, static_cast<std::size_t>(count / 16));
  EXPECT_NE(one_by_one.find("There were 1767 new users yesterday from 12365 calls."), std::string::npos);
  // The blank after the number keeps "Caller 2 " from matching "Caller 20".
  EXPECT_LT(one_by_one.find("Caller 2 "), one_by_one.find("Caller 1 "));  // equal times: the later call first
  // kRule also stands in every screen head, but only in the tail is it followed by a line in the
  // @1A@ code.
  EXPECT_LT(one_by_one.find("Caller 12364 "), one_by_one.find(kRule + " @1F@\xB3@1A@"));
  for (const unsigned threads : {1u, 3u}) {
    testing::TestWorkers pool(WorkTuning{.workers = threads});
    const std::string formatted = Write(callers, pool.get());
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of about a megabyte
    // each; the first difference is enough.
    EXPECT_TRUE(formatted == one_by_one) << threads << " threads: " << FirstDifference(one_by_one, formatted);
  }
}

}  // namespace
}  // namespace quorix
