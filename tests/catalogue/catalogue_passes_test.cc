// The catalogue run's work shared out among workers, in blocks and chunks:
// every way of sharing it must give the bytes, the marks and the failures of
// the inline run.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <random>

#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_reading.h"
#include "catalogue/catalogue_run.h"
#include "catalogue/file_list_bulletin.h"
#include "catalogue/file_record.h"
#include "files/bulletin_writer.h"
#include "files/clock.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/bytes_file.h"
#include "tests/support/memory_file_system.h"

namespace quorix {
namespace {

using testing::CatalogueFixture;
using testing::FileRecordBytes;
using testing::Rec;
using testing::TestFile;

TEST(SortItem, BuiltInPlaceEqualsTheItemOfTheSortKey) {
  const std::vector<std::pair<unsigned, std::string>> cases = {
      {1, "A.ZIP"}, {999, "ABCDEFGHIJKL"}, {0, ""}, {1000, "X"}, {65535, std::string("A\0B", 3)}, {42, "\xFF\x80"}};
  for (const auto& [area, name] : cases) {
    const SortItem direct = MakeSortItem(area, name, 7);
    const SortItem keyed = MakeSortItem(SortKey(area, name).view(), 7);
    EXPECT_EQ(direct.high, keyed.high) << area << name;
    EXPECT_EQ(direct.low, keyed.low) << area << name;
    EXPECT_EQ(direct.length, keyed.length) << area << name;
    EXPECT_EQ(KeyOf(direct).str(), SortKey(area, name).str());
  }
}

// "prefix" and the number (built so, not by +, which GCC 12 warns about wrongly).
std::string Named(const char* prefix, int number, const char* suffix = "") {
  std::string name = prefix;
  name += std::to_string(number);
  name += suffix;
  return name;
}

// Enough items for buckets and several parts, most keys shared by many
// records, in pieces of many sizes (some empty) as the reading's blocks give
// them; counted as the reading counts them (in runs of one bucket), or not
// at all (the list is then sorted whole).
TEST(OrderPieces, EveryShareOfTheWorkGivesTheSortedOrder) {
  std::mt19937 random(99);
  std::uniform_int_distribution<int> area(1, 3), letter(0, 5), length(0, 2), piece_size(0, 3000);
  const std::string letters("Aa.1\x80\0", 6);
  std::vector<std::vector<SortItem>> pieces(1);
  std::vector<SortItem> expected;
  for (std::uint32_t record = 2; record < 300'000; ++record) {
    std::string name;
    for (int i = length(random); i > 0; --i) name.push_back(letters[letter(random)]);
    // Runs of one bucket, as an area's files added in name order give.
    const unsigned file_area = record % 7000 < 3000 ? 2 : static_cast<unsigned>(area(random));
    const SortItem item = MakeSortItem(file_area, record % 7000 < 3000 ? "A" + name : name, record);
    expected.push_back(item);
    if (pieces.back().size() >= static_cast<std::size_t>(piece_size(random))) pieces.emplace_back();
    pieces.back().push_back(item);
  }
  std::sort(expected.begin(), expected.end(), ListedBefore);
  struct Share {
    unsigned workers;
    bool counted;
  };
  for (const Share share : {Share{0, true}, Share{1, true}, Share{3, true}, Share{8, true}, Share{3, false}}) {
    testing::TestWorkers workers(WorkTuning{.workers = share.workers});
    std::vector<std::vector<SortItem>> given = pieces;
    BucketCounts counts;
    if (share.counted) {
      counts.Start();
      std::vector<BucketRun> runs;
      for (const std::vector<SortItem>& piece : given) AppendBucketRuns(piece, runs);
      counts.Add(std::span<const BucketRun>(runs));
    }
    const ItemList ordered = OrderPieces(given, counts, workers.get());
    const std::string what = std::to_string(share.workers) + " workers" + (share.counted ? "" : ", not counted");
    ASSERT_EQ(ordered.size(), expected.size()) << what;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      ASSERT_EQ(ordered.items()[i].record, expected[i].record) << what << ", place " << i;
    }
    for (const std::vector<SortItem>& piece : given) EXPECT_TRUE(piece.empty()) << what;
  }
}

// Areas 1 to 5 (3 switched 2), records in areas 0 and 1200, passed-over
// records, names shared, and a last record that ends the last pass with its
// leading field set.
void MixedCatalogue(CatalogueFixture& f) {
  f.area_names = {"One", "Two", "Three", "Four", "Five"};
  for (unsigned area : {1u, 2u, 4u, 5u}) f.Select(area);
  f.Select(3, 2);
  for (int i = 0; i < 400; ++i) {
    const auto area = static_cast<std::uint16_t>(i % 17 == 0 ? 1200 : i % 13 == 0 ? 0 : 1 + i % 5);
    f.files.push_back(Rec(Named("F", i % 37, ".ZIP"), i * 997 - 20000, area,
                          static_cast<std::uint16_t>((i * 7919) % 50),
                          std::string(static_cast<std::size_t>(i % 65), static_cast<char>('a' + i % 26)),
                          i % 9 == 4 ? 1u : 0u));
  }
  f.files.push_back(Rec("LAST.ZIP", 1, 1, 9, "leading field set", 3));
}

struct Outcome {
  std::string list;
  std::string top;
  std::vector<std::string> bars;
};

Outcome RunWith(const WorkTuning& tuning) {
  CatalogueFixture f;
  MixedCatalogue(f);
  f.tuning = tuning;
  EXPECT_TRUE(f.Run(true).ok());
  return Outcome{f.List(), f.Top(), {f.console.RowText(10, 13, 60), f.console.RowText(11, 13, 60)}};
}

TEST(CatalogueRun, EveryShareOfTheWorkGivesTheInlineBulletinsAndBars) {
  const Outcome inline_run = RunWith(WorkTuning{.workers = 0});
  ASSERT_NE(inline_run.list.find("F1.ZIP"), std::string::npos);
  const std::vector<WorkTuning> tunings = {
      {.workers = 0, .block_records = 1, .line_budget = 1},
      {.workers = 0, .block_records = 7, .line_budget = 500},
      {.workers = 3, .block_records = 1, .line_budget = 1},
      {.workers = 3, .block_records = 5, .line_budget = 300},
      {.workers = 4},
  };
  for (const WorkTuning& tuning : tunings) {
    const Outcome run = RunWith(tuning);
    const std::string what = std::to_string(tuning.workers) + " workers, blocks of " +
                             std::to_string(tuning.block_records) + ", budget " + std::to_string(tuning.line_budget);
    EXPECT_TRUE(run.list == inline_run.list) << what << testing::FirstDifference(inline_run.list, run.list);
    EXPECT_EQ(run.top, inline_run.top) << what;
    EXPECT_EQ(run.bars, inline_run.bars) << what;
  }
}

// Every read of "allfiles.dat" failing in turn: the run fails with that
// read's error, the same way whether the work is shared out or not.
TEST(CatalogueRun, AFailedReadFailsTheSameWayInlineAndSharedOut) {
  std::string areas = testing::AreaRecordBytes("One") + testing::AreaRecordBytes("Two");
  std::string records = FileRecordBytes(Rec("R0"));
  for (int i = 0; i < 30; ++i) {
    records += FileRecordBytes(Rec(Named("F", 30 - i), 1024 * i, static_cast<std::uint16_t>(1 + i % 2),
                                   static_cast<std::uint16_t>(i), "file", i % 4 == 1 ? 1u : 0u));
  }
  const auto run = [&](unsigned workers, int failing_read, std::vector<std::string>& bars) {
    testing::MemoryFileSystem files;
    files.AddFile("BBS\\FILEAREA.DAT", areas);
    files.AddFile("BBS\\ALLFILES.DAT", records);
    files.AddDirectory("OUT");
    files.FailCall(testing::FileCall::kRead, "BBS\\ALLFILES.DAT", failing_read, 30);
    Console console;
    FixedClock clock(0, CalendarDate{1996, 3, 6});
    AreaSwitchBlock switches{};
    switches[0] = switches[1] = 1;
    EXPECT_TRUE(OpenScanWindow(console).ok());
    testing::TestWorkers pool(WorkTuning{.workers = workers, .block_records = 4, .line_budget = 200});
    const Status status = RunFileCatalogue(
        ReportServices{files, console, clock, SilentRunReport(), pool.get()},
        FileCatalogueRequest{.home_dir = "BBS\\",
                             .files_path = "BBS\\ALLFILES.DAT",
                             .list_path = "OUT\\FILES.TXT",
                             .top_path = "OUT\\TOP.BBS",
                             .top_files = true,
                             .area_switches = switches,
                             .system_name = "BBS",
                             .sysop_name = "Sysop"});
    bars = {console.RowText(10, 13, 60), console.RowText(11, 13, 60)};
    return status;
  };
  // Record 0, eight blocks of the reading pass, the blocks of the listing
  // pass's chunks, the top files' rows: fewer than 100 reads.
  int failures = 0;
  for (int failing_read = 1; failing_read <= 100; ++failing_read) {
    std::vector<std::string> inline_bars;
    std::vector<std::string> shared_bars;
    const Status inline_status = run(0, failing_read, inline_bars);
    const Status shared_status = run(3, failing_read, shared_bars);
    ASSERT_EQ(inline_status.ok(), shared_status.ok()) << failing_read;
    EXPECT_EQ(inline_bars, shared_bars) << failing_read;
    if (inline_status.ok()) continue;
    ++failures;
    EXPECT_EQ(inline_status.error().code, 30) << failing_read;
    EXPECT_EQ(shared_status.error().code, 30) << failing_read;
  }
  EXPECT_GT(failures, 12);
  EXPECT_LT(failures, 100);
}

// Where the workers read the blocks themselves, each claiming the next, a
// read that fails and a file shorter than its count of records end the pass
// at the same block, with the same error and the same bar, as reading the
// blocks in turn does.
TEST(ReadCatalogue, BlocksClaimedByWorkersFailWhereBlocksReadInTurnFail) {
  std::string bytes = FileRecordBytes(Rec("R0"));
  for (int i = 0; i < 30; ++i) {
    bytes += FileRecordBytes(Rec(Named("F", 30 - i), 1024 * i, static_cast<std::uint16_t>(1 + i % 2),
                                 static_cast<std::uint16_t>(i), "file", i % 4 == 1 ? 1u : 0u));
  }
  AreaSwitchBlock switches{};
  switches[0] = switches[1] = 1;
  testing::TestWorkers pool(WorkTuning{.workers = 3});
  struct Outcome {
    Status status;
    std::string bar;
    std::size_t items = 0;
  };
  const auto read = [&](const Workers& used, std::optional<std::uint64_t> failing_byte, std::uint64_t record_total) {
    testing::BytesFile file("ALLFILES.DAT", bytes, failing_byte);
    EXPECT_TRUE(file.Seek(kFileRecordSize).ok());  // past record 0
    Console console;
    EXPECT_TRUE(OpenScanWindow(console).ok());
    CatalogueReading reading;
    Outcome outcome;
    outcome.status = ReadCatalogue(file,
                                   ReadingOptions{.record_total = record_total, .switches = &switches,
                                                  .top_files = true, .block_records = 4},
                                   console, used, reading);
    outcome.bar = console.RowText(10, 13, 60);
    for (const auto& piece : reading.pieces) outcome.items += piece.size();
    return outcome;
  };
  std::vector<std::pair<std::optional<std::uint64_t>, std::uint64_t>> cases = {{std::nullopt, 31},
                                                                               {std::nullopt, 40}};
  for (std::uint64_t record = 2; record <= 31; ++record) cases.emplace_back((record - 1) * kFileRecordSize + 7, 31);
  for (const auto& [failing_byte, record_total] : cases) {
    const std::string what = (failing_byte ? "failing at byte " + std::to_string(*failing_byte) : std::string("whole")) +
                             ", " + std::to_string(record_total) + " records";
    const Outcome in_turn = read(Workers(), failing_byte, record_total);
    const Outcome claimed = read(pool.get(), failing_byte, record_total);
    ASSERT_EQ(in_turn.status.ok(), claimed.status.ok()) << what;
    EXPECT_EQ(in_turn.bar, claimed.bar) << what;
    if (in_turn.status.ok()) {
      EXPECT_EQ(in_turn.items, claimed.items) << what;
      continue;
    }
    EXPECT_EQ(in_turn.status.error().code, claimed.status.error().code) << what;
    EXPECT_EQ(in_turn.status.error().detail, claimed.status.error().detail) << what;
  }
  EXPECT_FALSE(read(pool.get(), std::nullopt, 40).status.ok());  // the short file is an error
}

// The listing pass alone over the catalogue file `name` in the fixture's
// folder, into LIST.TXT there.
Status ListFrom(CatalogueFixture& f, const std::string& name, const std::vector<SortItem>& items,
                const ListingOptions& options) {
  NativeFileSystem files;
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> catalogue, files.Open(f.dir.Host(name), Access::kRead));
  QX_ASSIGN_OR_RETURN(BulletinWriter bulletin, WriteListHeader(files, f.Dir() + "LIST.TXT", "BBS", "SysOp: S", "date"));
  QX_TRY(OpenScanWindow(f.console));
  const AreaNameTable names;
  return WriteFileList(bulletin, items, names, *catalogue, "BBS", f.console, options);
}

// A catalogue read again for its list after files changed: the items keep
// the reading pass's line lengths, the lines are the records as they are now.
TEST(WriteFileList, ARecordChangedSinceTheReadingPassIsWrittenAsItIsNow) {
  CatalogueFixture f;
  std::vector<TestFile> before;
  for (int i = 0; i < 60; ++i) {
    before.push_back(Rec(Named("N", i), 4096 * i, static_cast<std::uint16_t>(1 + i % 3), 1,
                         std::string(static_cast<std::size_t>(i % 20), 'd')));
  }
  std::vector<TestFile> after = before;
  after[5].description = "a longer description than before";  // longer line
  after[17].name = "LONGERNAME.Z";                               // area kept, name longer
  after[33].area = 3;                                            // another area, same length
  after[40].size = 2000000000;                                   // a wider size column

  std::string bytes = FileRecordBytes(Rec("R0"));
  for (const TestFile& file : after) bytes += FileRecordBytes(file);
  f.dir.WriteFile("after.dat", bytes);

  // The items as the reading pass made them from the old records.
  const auto items_of = [](const std::vector<TestFile>& files) {
    std::vector<SortItem> items;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string record = FileRecordBytes(files[i]);
      const ListedFile listed = ParseListedFile(std::as_bytes(std::span(record.data(), record.size())));
      SortItem item = MakeSortItem(listed.area, listed.name, static_cast<std::uint32_t>(i + 2));
      item.line_length = static_cast<std::uint8_t>(FileLineSize(listed) + 2);
      items.push_back(item);
    }
    return items;
  };
  const std::vector<SortItem> old_items = testing::OrderedItems(items_of(before));
  // The same order, with the lengths of the records as they are now.
  const std::vector<SortItem> new_lengths_by_record = items_of(after);
  std::vector<SortItem> current = old_items;
  for (SortItem& item : current) item.line_length = new_lengths_by_record[item.record - 2].line_length;

  const auto list_of = [&](const std::vector<SortItem>& items, const ListingOptions& options) {
    EXPECT_TRUE(ListFrom(f, "after.dat", items, options).ok());
    return f.dir.ReadFile("LIST.TXT");
  };
  const std::string expected = list_of(current, {});
  ASSERT_NE(expected.find("a longer description than before"), std::string::npos);
  ASSERT_NE(expected.find("LONGERNAME.Z"), std::string::npos);
  testing::TestWorkers pool(WorkTuning{.workers = 3});
  testing::TestWorkers wide(WorkTuning{.workers = 4});  // enough workers to read the next chunk while one is written
  for (const ListingOptions& options : {ListingOptions{}, ListingOptions{.block_records = 3, .line_budget = 150},
                                        ListingOptions{.workers = pool.get(), .block_records = 2, .line_budget = 100},
                                        ListingOptions{.workers = wide.get(), .block_records = 2, .line_budget = 100}}) {
    const std::string list = list_of(old_items, options);
    EXPECT_TRUE(list == expected) << options.block_records << testing::FirstDifference(expected, list);
  }
}

// Record 0 and forty files, records 2 to 41, as `name` in the fixture's folder.
void WriteFortyRecords(CatalogueFixture& f, const std::string& name) {
  std::string bytes = FileRecordBytes(Rec("R0"));
  for (int i = 0; i < 40; ++i) bytes += FileRecordBytes(Rec(Named("F", i), 1024, 1, 1, "d"));
  f.dir.WriteFile(name, bytes);
}

// The list items of the records in this order, each with a line of 30 bytes.
std::vector<SortItem> ItemsOfRecords(std::initializer_list<std::uint32_t> records) {
  std::vector<SortItem> items;
  for (const std::uint32_t record : records) {
    std::string name = "F";
    name += std::to_string(record);
    SortItem item = MakeSortItem(1, name, record);
    item.line_length = 30;
    items.push_back(item);
  }
  return items;
}

// A catalogue cut short since the reading pass: the lines of the records
// still there are written up to the first one missing in list order, which is
// error 100 naming it, however the work is shared out.
TEST(WriteFileList, ARecordGoneSinceTheReadingPassIsError100NamingItWhenItsTurnComes) {
  CatalogueFixture f;
  WriteFortyRecords(f, "cut.dat");
  const std::vector<SortItem> items = ItemsOfRecords({40, 45, 41, 2});
  testing::TestWorkers pool(WorkTuning{.workers = 3});
  for (const ListingOptions& options : {ListingOptions{}, ListingOptions{.block_records = 1, .line_budget = 40},
                                        ListingOptions{.workers = pool.get(), .block_records = 4, .line_budget = 100}}) {
    const Status status = ListFrom(f, "cut.dat", items, options);
    ASSERT_FALSE(status.ok()) << options.block_records;
    EXPECT_EQ(status.error().code, 100);
    EXPECT_EQ(status.error().detail, "record 45");
  }
}

// A file that reads at offsets whose reads that cover one record fail with
// error 30: the listing pass's workers meet the failure themselves.
class FailingAtRecord final : public File {
 public:
  FailingAtRecord(std::unique_ptr<File> file, std::uint64_t record)
      : File(file->name()), file_(std::move(file)), record_(record) {}
  Result<std::size_t> Read(std::span<std::byte> buffer) override { return file_->Read(buffer); }
  bool ReadsAtOffsets() const override { return true; }
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::byte> buffer) override {
    const std::uint64_t at = (record_ - 1) * kFileRecordSize;
    if (offset <= at && at < offset + buffer.size()) {
      DosError error;
      error.code = 30;
      error.operation = "reading";
      error.path = name();
      return error;
    }
    if (file_->ReadsAtOffsets()) return file_->ReadAt(offset, buffer);
    // A file of the platform that cannot (Windows): one reader at a time.
    const std::lock_guard<std::mutex> lock(mutex_);
    QX_TRY(file_->Seek(offset));
    return file_->Read(buffer);
  }
  Status Write(std::span<const std::byte> bytes) override { return file_->Write(bytes); }
  Status Seek(std::uint64_t offset) override { return file_->Seek(offset); }
  Result<std::uint64_t> Size() override { return file_->Size(); }
  Result<PackedDateTime> TimeStamp() override { return file_->TimeStamp(); }
  Status Close() override { return file_->Close(); }

 private:
  std::unique_ptr<File> file_;
  std::uint64_t record_;
  std::mutex mutex_;
};

// Records 30, 5, 45 (gone) and 12 in list order, one chunk each: the first
// of a failed read and the record gone in list order is the one reported.
TEST(WriteFileList, AReadFailedOnAWorkerFailsAtItsTurn) {
  CatalogueFixture f;
  WriteFortyRecords(f, "cut.dat");
  const std::vector<SortItem> items = ItemsOfRecords({30, 5, 45, 12});
  const struct {
    std::uint64_t failing;
    int code;
  } cases[] = {{30, 30}, {5, 30}, {45, 30}, {12, 100}};
  testing::TestWorkers narrow(WorkTuning{.workers = 3});
  testing::TestWorkers wide(WorkTuning{.workers = 5});  // the next chunk read while one is written
  std::vector<std::pair<decltype(cases[0]), Workers>> runs;
  for (const auto& c : cases) {
    for (testing::TestWorkers* pool : {&narrow, &wide}) runs.emplace_back(c, pool->get());
  }
  for (const auto& [c, workers] : runs) {
    SCOPED_TRACE(workers.count());
    NativeFileSystem files;
    Result<std::unique_ptr<File>> opened = files.Open(f.dir.Host("cut.dat"), Access::kRead);
    ASSERT_TRUE(opened.ok());
    FailingAtRecord catalogue(std::move(opened.value()), c.failing);
    Result<BulletinWriter> bulletin = WriteListHeader(files, f.Dir() + "LIST.TXT", "BBS", "SysOp: S", "date");
    ASSERT_TRUE(bulletin.ok());
    ASSERT_TRUE(OpenScanWindow(f.console).ok());
    const Status status = WriteFileList(bulletin.value(), items, AreaNameTable{}, catalogue, "BBS", f.console,
                                        ListingOptions{.workers = workers, .block_records = 4, .line_budget = 30});
    ASSERT_FALSE(status.ok()) << c.failing;
    EXPECT_EQ(status.error().code, c.code) << c.failing;
    if (status.error().code == 100) {
      EXPECT_EQ(status.error().detail, "record 45") << c.failing;
    }
  }
}

}  // namespace
}  // namespace quorix
