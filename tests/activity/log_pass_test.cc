#include "activity/log_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files/native_file_system.h"
#include "tests/activity/activity_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_workers.h"

namespace quorix {
namespace {

using testing::LogText;
using testing::TempDir;
using testing::TestLabels;

// All lines of a text as the log reader gives them, read in blocks of `block` bytes.
std::vector<std::string> ReadAllLines(std::string_view text, std::size_t block) {
  // Declared first, so it is destroyed last, after the reader and the open file that lie in it.
  TempDir dir;
  dir.WriteFile("log", text);
  NativeFileSystem files;
  auto file = files.OpenHostFile(dir.Host("log"));
  // EXPECT and not ASSERT, since gtest's fatal checks return without a value and cannot stand in a
  // function that returns one.
  EXPECT_TRUE(file.ok());
  LogReader reader(*file.value(), block);
  std::vector<std::string> lines;
  std::string line;
  // The bound makes a reader that never reports its end fail on wrong lines instead of hanging the
  // test.
  for (int guard = 0; guard < 1000; ++guard) {
    auto at_end = reader.AtEnd();
    EXPECT_TRUE(at_end.ok());
    // The end is asked for before each read, so an empty text gives no line at all and "one\r\n"
    // gives one line, not a second empty one.
    if (at_end.value()) break;
    EXPECT_TRUE(reader.ReadLine(line).ok());
    lines.push_back(line);
  }
  return lines;
}

TEST(LogReader, SplitsLinesCutsLongOnesAndStopsAtCtrlZ) {
  // 254 + 2 + 44 characters: the "b" is the 255th and is kept, the "c" is the 256th and is the
  // first to be dropped.
  const std::string long_line = std::string(254, 'a') + "bc" + std::string(44, 'd');  // 300 characters
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  // The literals are split behind \x1A because a hex escape would swallow the "a" or "e" that
  // follows. The NUL case gives its length, or the string would end at the NUL. In the case of 254
  // "x" the first CR is the 255th character and stays; the second one belongs to the line end. The
  // last case fills a line exactly, and its line end must not turn into an extra empty line.
  const std::vector<Case> cases = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},
      {"one\ntwo\r\n", {"one", "two"}},           // a bare LF ends a line too
      {"a\rb\r\n\r\n", {"a\rb", ""}},            // a CR inside a line is a character
      {"one\r\n\x1A" "after\r\n", {"one"}},      // Ctrl-Z ends the text
      {"on\x1A" "e\r\nafter", {"on"}},
      {"\x1A", {}},
      {"", {}},
      {std::string("n\0l\r\n", 5), {std::string("n\0l", 3)}},
      {long_line + "\r\nnext\r\n", {std::string(254, 'a') + "b", "next"}},
      {std::string(254, 'x') + "\r\r\n", {std::string(254, 'x') + "\r"}},
      {std::string(255, 'x') + "\r\n-", {std::string(255, 'x'), "-"}},
  };
  // The large block takes each text whole. With blocks of 7 and 1 the line ends, the Ctrl-Z and
  // the cut of a long line fall across block borders; with 1, CR and LF never come in the same
  // block.
  for (std::size_t block : {std::size_t{1} << 20, std::size_t{7}, std::size_t{1}}) {
    for (const Case& c : cases) {
      EXPECT_EQ(ReadAllLines(c.text, block), c.want) << "block " << block << ": " << c.text.substr(0, 20);
    }
  }
}

struct PassResult {
  NodeStats run;
  CallerList callers;
};

// With the default last_call of 0, any call whose header gives a time stamp is later than the
// limit and counts.
PassResult Pass(std::string_view text, std::int32_t last_call = 0) {
  TempDir dir;
  dir.WriteFile("Activity.007", text);
  NativeFileSystem files;
  PassResult result;
  result.run.last_call = last_call;
  const Status status = RunLogPass(files, dir.Host("Activity.007"), TestLabels(), result.run, 7, &result.callers);
  EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error().Describe());
  return result;
}

// Copies the names, so the result does not depend on the list staying alive.
std::vector<std::string> ListedNames(const CallerList& callers) {
  std::vector<std::string> names;
  for (const auto& [time, entry] : callers) names.emplace_back(entry.name.view());
  return names;
}

const std::string kSeparator = "----------------------------------------";

// NodeStats keeps its stamps signed while PackDateTime gives a PackedDateTime, hence the cast.
// Dates in 1991 leave the top bit clear, so the value stays positive.
std::int32_t Stamp(int day, int hour, int minute) {
  return static_cast<std::int32_t>(PackDateTime(1991, 3, day, hour, minute, 0));
}

TEST(RunLogPass, CountsAndListsTheCallsAfterThePreamble) {
  const PassResult r = Pass(LogText({
      "09:00 Preamble Pete [0] - Nowhere at 2400 03-15-91",
      kSeparator,
      "14:05 John Smith [1] - Springfield, IL at 2400 03-15-91",
      "14:06 Downloaded GAME.ZIP Zmodem (CPS = 230)",
      "14:20 Logged off",
      kSeparator,
      "15:00 Ann Lee [2] - Reno, NV at 9600 03-15-91",
      "15:01 New user added",
      "15:02 Uploaded X.ZIP Ymodem (CPS = 900)",
      kSeparator,
  }));
  // The 09:00 call stands before the first separator, so the first stamp is 14:05.
  EXPECT_EQ(r.run.first_call, Stamp(15, 14, 5));
  EXPECT_EQ(r.run.last_call, Stamp(15, 15, 0));
  EXPECT_EQ(r.run.baud_calls[1], 1);
  EXPECT_EQ(r.run.baud_calls[2], 1);
  // Each class has a single transfer here, so its sum is the very rate on the line.
  EXPECT_EQ(r.run.baud_cps[1], 230);
  EXPECT_EQ(r.run.baud_cps[2], 900);
  EXPECT_EQ(r.run.protocol_cps[0], 230);
  EXPECT_EQ(r.run.protocol_cps[2], 900);
  EXPECT_EQ(r.run.activity_counts[0], 1);
  EXPECT_EQ(r.run.activity_counts[1], 1);
  EXPECT_EQ(r.run.activity_counts[9], 1);
  EXPECT_EQ(r.run.activity_counts[10], 1);

  // Fatal, because the iterator is dereferenced below and an empty list would have nothing there.
  ASSERT_EQ(r.callers.size(), 2u);
  auto it = r.callers.begin();
  EXPECT_EQ(it->first, static_cast<PackedDateTime>(Stamp(15, 14, 5)));
  EXPECT_EQ(it->second, (CallerEntry{' ', "14:05", "John Smith", "  7", "Springfield, IL", "2400"}));
  ++it;
  // The mark comes from a line behind the header, so the entry must reflect the scan of the whole
  // block and not just its first line.
  EXPECT_EQ(it->second, (CallerEntry{'*', "15:00", "Ann Lee", "  7", "Reno, NV", "9600"}));
}

TEST(RunLogPass, SkipsOldCallsSameMinuteCallsAndBlocksWithoutHeader) {
  // The limit starts at 10:00, so "Old Call" is not later and drops out. "New Call" moves the
  // limit to 11:00, which then shuts out "Same Minute". Of two separators in a row, the second
  // stands where a header is expected. The blank behind the date of "Bad Date" gives stamp 0,
  // which is later than nothing.
  const PassResult r = Pass(LogText({
                                kSeparator,
                                "10:00 Old Call [1] - A at 2400 03-15-91",  // not later than LastCall
                                "Downloaded",
                                kSeparator,
                                "11:00 New Call [1] - B at 2400 03-15-91",
                                "Downloaded",
                                kSeparator,
                                "11:00 Same Minute [1] - C at 2400 03-15-91",
                                "Downloaded",
                                kSeparator,
                                kSeparator,  // two in a row: the block after it is skipped
                                "12:00 Skipped [1] - D at 2400 03-15-91",
                                "Downloaded",
                                kSeparator,
                                "no bracket here 03-15-91",
                                "Downloaded",
                                kSeparator,
                                "13:00 Bad Date [1] - E at 2400 03-15-91 ",
                                "Downloaded",
                                kSeparator,
                                "14:00 Last [1] - F at 2400 03-15-91",
                                "Downloaded",
                                kSeparator,
                            }),
                            Stamp(15, 10, 0));
  EXPECT_EQ(ListedNames(r.callers), (std::vector<std::string>{"New Call", "Last"}));
  // Seven blocks hold a "Downloaded" line; the two listed calls account for the whole count.
  EXPECT_EQ(r.run.activity_counts[0], 2);
  EXPECT_EQ(r.run.baud_calls[1], 2);
  EXPECT_EQ(r.run.first_call, Stamp(15, 11, 0));
  EXPECT_EQ(r.run.last_call, Stamp(15, 14, 0));
}

TEST(RunLogPass, SetsFirstCallOnlyWhenNoneYet) {
  const std::string log = LogText({kSeparator, "11:00 A [1] - B at 2400 03-15-91", kSeparator});
  // Calls RunLogPass directly, since Pass can preset last_call but not first_call. A first_call
  // other than 0 stays as it is, while last_call still moves from 2 March to 15 March.
  NodeStats run;
  run.first_call = Stamp(1, 0, 0);
  run.last_call = Stamp(2, 0, 0);
  TempDir dir;
  dir.WriteFile("Activity.007", log);
  NativeFileSystem files;
  CallerList callers;
  ASSERT_TRUE(RunLogPass(files, dir.Host("Activity.007"), TestLabels(), run, 7, &callers).ok());
  EXPECT_EQ(run.first_call, Stamp(1, 0, 0));
  EXPECT_EQ(run.last_call, Stamp(15, 11, 0));
}

TEST(RunLogPass, LastLineOfTheLogIsNotScanned) {
  // "Uploaded" is the last line with each of the three tails: unended, ended, or followed by a
  // Ctrl-Z that hides "Read mail". "Downloaded" counts because another line comes after it.
  const std::string block = kSeparator + "\r\n11:00 A [1] - B at 2400 03-15-91\r\nDownloaded\r\nUploaded";
  for (const std::string& tail : {std::string(), std::string("\r\n"), std::string("\r\n\x1A" "Read mail\r\n")}) {
    const PassResult r = Pass(block + tail);
    EXPECT_EQ(r.run.activity_counts[0], 1);
    EXPECT_EQ(r.run.activity_counts[1], 0);
    EXPECT_EQ(r.run.activity_counts[3], 0);
    EXPECT_EQ(r.callers.size(), 1u);
  }
  // A header that is the log's last line still counts and lists its call.
  const PassResult header_only = Pass(kSeparator + "\r\n11:00 A [1] - B at 2400 03-15-91\r\n");
  EXPECT_EQ(header_only.callers.size(), 1u);
  EXPECT_EQ(header_only.run.baud_calls[1], 1);
}

TEST(RunLogPass, AFirstLineHeaderBelongsToThePreamble) {
  // No separator precedes the first header, so its "Downloaded" is preamble too and the count
  // stays 0.
  const PassResult r = Pass(LogText({"11:00 A [1] - B at 2400 03-15-91", "Downloaded", kSeparator,
                                     "12:00 C [1] - D at 2400 03-15-91", "Uploaded", kSeparator}));
  EXPECT_EQ(ListedNames(r.callers), std::vector<std::string>{"C"});
  EXPECT_EQ(r.run.activity_counts[0], 0);
  EXPECT_EQ(r.run.activity_counts[1], 1);
}

TEST(RunLogPass, LocalCallsCountButAreNotListed) {
  // "local" gives no baud class. The call keeps its activity and protocol use, but its 500 CPS
  // goes nowhere and it gets no list entry; it still moves last_call.
  const PassResult r = Pass(LogText({kSeparator, "11:00 Sysop [0] - Console on local 03-15-91",
                                     "Downloaded Zmodem (CPS = 500)", kSeparator}));
  EXPECT_TRUE(r.callers.empty());
  EXPECT_EQ(r.run.activity_counts[0], 1);
  EXPECT_EQ(r.run.protocol_uses[0], 1);
  EXPECT_EQ(r.run.protocol_transfers[0], 0);
  EXPECT_EQ(r.run.last_call, Stamp(15, 11, 0));
}

TEST(RunLogPass, ALongHeaderIsDatedFromIts255thCharacter) {
  std::string header = "11:00 A [1] - B at 2400 ";
  // The start has 24 characters, so 223 dots put the date at characters 248 to 255. The reader's
  // cut then leaves a line that ends in the date, where the time stamp is read; without the cut
  // the junk would stand there.
  header += std::string(255 - 8 - header.size(), '.') + "04-01-91" + "trailing junk beyond the cut";
  const PassResult r = Pass(LogText({kSeparator, header, "Downloaded", kSeparator}));
  EXPECT_EQ(r.run.last_call, static_cast<std::int32_t>(PackDateTime(1991, 4, 1, 11, 0, 0)));
  EXPECT_EQ(r.callers.size(), 1u);
}

TEST(RunLogPass, MalformedLogsYieldNothingOrWhatTheRulesGive) {
  // No separator at all: everything is preamble.
  EXPECT_EQ(Pass(LogText({"11:00 A [1] - B at 2400 03-15-91", "Downloaded"})).run, NodeStats{});
  EXPECT_EQ(Pass("").run, NodeStats{});
  // Binary junk, NUL bytes, a megabyte line and a cut-off block.
  std::string junk = "-\r\n";
  // 37 is odd, so i * 37 runs through all 256 byte values, line ends included. 0x1A becomes NUL,
  // or the Ctrl-Z would end the text before the later blocks.
  for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 37) % 256 == 0x1A ? 0 : (i * 37) % 256);
  // The long line has brackets but no date, so it opens no call. The final "(CPS =" is the log's
  // last line and goes unscanned, yet the header above it still lists its call.
  junk += "\r\n-\r\n" + std::string(1 << 20, '[') + "\r\n-\r\n11:00 A [1] - B at 2400 03-15-91\r\n(CPS =";
  const PassResult r = Pass(junk);
  EXPECT_EQ(r.callers.size(), 1u);
}

TEST(CallerList, AscendingTimesWithEqualTimesInReverseInsertion) {
  CallerList list;
  auto entry = [](std::string name) {
    CallerEntry e;
    e.name = std::move(name);
    return e;
  };
  list.InsertCaller(300, entry("c"));
  list.InsertCaller(100, entry("a1"));
  // Compared as a signed number this time would be negative and come first.
  list.InsertCaller(0x90000000u, entry("late"));  // top bit set: latest
  list.InsertCaller(100, entry("a2"));
  list.InsertCaller(200, entry("b"));
  list.InsertCaller(100, entry("a3"));
  EXPECT_EQ(ListedNames(list), (std::vector<std::string>{"a3", "a2", "a1", "b", "c", "late"}));
}

// Lists of every length the digit width changes at (a short list is ordered
// on narrower digits): the order is the calls by time, equal times in reverse
// insertion, whatever the width, on times spread over all 32 bits.
TEST(CallerList, EveryLengthGivesTheSameStableOrder) {
  std::mt19937 random(11);
  std::vector<std::size_t> lengths;
  for (std::size_t length = 1; length <= 2049; length = length < 40 ? length + 1 : length * 2 - 1) lengths.push_back(length);
  for (const std::size_t length : {std::size_t{1023}, std::size_t{1024}, std::size_t{1025}, std::size_t{2047},
                                   std::size_t{2048}, std::size_t{2049}}) {
    lengths.push_back(length);
  }
  for (const std::size_t length : lengths) {
    CallerList list;
    std::vector<std::pair<PackedDateTime, std::size_t>> expected;
    for (std::size_t i = 0; i < length; ++i) {
      // Few distinct times for short lists, so that ties happen at every length.
      const auto key = static_cast<PackedDateTime>(random() % (length / 4 + 2)) * 0x9E3779B1u;
      CallerEntry entry;
      entry.name = std::to_string(i);
      list.InsertCaller(key, entry);
      expected.emplace_back(key, i);
    }
    // Equal times in reverse insertion: a later call goes in front of earlier ones.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return a.first < b.first || (a.first == b.first && a.second > b.second);
    });
    std::vector<std::string> want;
    for (const auto& [key, index] : expected) want.push_back(std::to_string(index));
    ASSERT_EQ(ListedNames(list), want) << length << " calls";
  }
}

// The list must give the order of the direct walk: each call put in front of
// the first listed call whose time is not earlier than its own. Few distinct
// times make nearly every insertion a tie; runs of calls put through room
// taken for them (filled in any order, over more than one block) count as
// inserted one by one; reading the list between insertions must not disturb
// the order either.
TEST(CallerList, MatchesTheDirectInsertionWalkOnTies) {
  // A fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const int distinct_times : {1, 3, 50}) {
    CallerList list;
    std::list<std::pair<PackedDateTime, std::string>> walked;
    std::vector<std::pair<PackedDateTime, CallerEntry>> run;  // calls waiting for room
    // Reserve may hand out several rooms, which together hold the run in order. `first` is the
    // index in the run of a room's first place, so place p of a room takes call first + p.
    const auto put_run = [&] {
      const std::vector<CallerList::Room> rooms = list.Reserve(run.size());
      std::size_t first = 0;
      for (const CallerList::Room& room : rooms) {
        // Fills from the back, to show that the order of filling does not matter. The test before
        // the decrement ends at place 0 without wrapping: a count of 3 gives 2, 1, 0.
        for (std::size_t place = room.count(); place-- > 0;) {
          room.Put(place, run[first + place].first, run[first + place].second);
        }
        first += room.count();
      }
      EXPECT_EQ(first, run.size());
      run.clear();
    };
    for (int i = 0; i < 12000; ++i) {
      // The factor spreads a few small numbers over the high bits as well; being odd, it keeps
      // different numbers different. The number 1 already gives a key with the top bit of 32 set.
      const auto key = static_cast<PackedDateTime>(random() % distinct_times) * 0x9E3779B1u;
      const std::string name = std::to_string(i);
      auto at = walked.begin();
      while (at != walked.end() && at->first < key) ++at;
      walked.insert(at, {key, name});
      CallerEntry entry;
      entry.name = name;
      // Calls 500 to 999, 2000 to 2499 and so on wait for a room; the others go in singly. A
      // waiting run must be put in before the next single call, or the list would see another
      // insertion order than `walked`.
      if (i / 500 % 3 == 1) {
        run.emplace_back(key, entry);
      } else {
        if (!run.empty()) put_run();
        list.InsertCaller(key, entry);
      }
      // At call 999, for instance, 500 calls are still waiting although `walked` has them, so they
      // are put in before comparing.
      if (i % 1000 == 999) {
        if (!run.empty()) put_run();
        std::vector<std::pair<PackedDateTime, std::string>> listed;
        for (const auto& [time, item] : list) listed.emplace_back(time, std::string(item.name.view()));
        ASSERT_EQ(listed, std::vector(walked.begin(), walked.end())) << distinct_times << " times, " << i;
      }
    }
  }
}

// A list long enough to be ordered in parts by workers: the order is the one
// ordering here gives, the calls by time and equal times in reverse
// insertion, with times that differ in every digit the ordering sorts on.
TEST(CallerList, OrderedByWorkersAsHere) {
  std::mt19937 random(11);
  constexpr std::size_t kCalls = 300'000;
  CallerList by_workers;
  CallerList here;
  std::vector<std::pair<PackedDateTime, std::size_t>> expected;
  for (std::size_t i = 0; i < kCalls; ++i) {
    const auto key = static_cast<PackedDateTime>(random() % 5000) * 0x9E3779B1u;
    CallerEntry entry;
    entry.name = std::to_string(i);
    by_workers.InsertCaller(key, entry);
    here.InsertCaller(key, entry);
    expected.emplace_back(key, i);
  }
  std::reverse(expected.begin(), expected.end());
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  testing::TestWorkers pool(WorkTuning{.workers = 4});
  by_workers.Order(pool.get());
  const auto listed = [](const CallerList& list) {
    std::vector<std::pair<PackedDateTime, std::size_t>> calls;
    for (const auto& [time, entry] : list) calls.emplace_back(time, std::stoul(std::string(entry.name.view())));
    return calls;
  };
  EXPECT_TRUE(listed(by_workers) == expected);
  EXPECT_TRUE(listed(here) == expected);
}

}  // namespace
}  // namespace quorix
