#include "catalogue/catalogue_reading.h"

#include <algorithm>
#include <optional>
#include <span>

#include "catalogue/catalogue_records.h"
#include "catalogue/file_list_bulletin.h"
#include "catalogue/file_record.h"
#include "catalogue/progress_bar.h"
#include "records/byte_reader.h"
#include "text/number_format.h"
#include "work/block_bytes.h"
#include "work/scratch_pool.h"
#include "work/in_order_pass.h"
#include "work/large_buffers.h"

namespace quorix {

namespace {

constexpr std::string_view kReadingLabel = "Reading";
constexpr int kReadingRow = 1;
constexpr int kBarCells = 20;
constexpr std::uint64_t kInlineReserveLimit = 1 << 22;
// Where the workers read, the blocks under way per worker: enough that the
// workers rarely wait for the take-up, few enough that the ring's blocks,
// and the lists they keep from block to block, are made only a few times.
constexpr std::size_t kBlocksPerWorker = 4;

// One block of records and what parsing it gives. A pass of the reading
// (records up to one whose leading field is 0, or up to the end of the
// file) may start in an earlier block: a block counts its passes from the
// first that ends in it, and the run adds the passes of the blocks before.
// The pass's ring keeps the blocks, their buffers kept from block to block.
struct ReadingBlock {
  BlockBytes bytes;
  std::uint32_t first_record = 0;  // the record number of the block's first record
  std::size_t whole = 0;           // whole records read
  std::optional<DosError> read_error;
  bool short_read = false;  // the file ended in the block

  std::vector<SortItem> items;            // the block's own, taken up as a piece
  std::vector<SortItem>* into = nullptr;  // where the items go: `items` unless run inline
  std::vector<BucketRun> bucket_runs;     // the items' buckets, when they are counted
  std::vector<std::uint32_t> marked_passes;  // counted from the block's first
  std::uint32_t zeros = 0;                   // records with a leading field of 0
  std::uint64_t outside_areas = 0;
  TopTable top{};
};

// The block's records as a read gave them (`got` bytes of `count` records asked for).
void TakeRead(ReadingBlock& block, const Result<std::size_t>& got, std::size_t count) {
  block.read_error.reset();
  block.short_read = false;
  block.whole = 0;
  if (!got.ok()) {
    block.read_error = got.error();
    return;
  }
  block.whole = got.value() / kFileRecordSize;
  block.short_read = block.whole < count;  // a read gives fewer bytes only at the end of the file
}

// Parses the block's records as the record rule says.
void ParseBlock(ReadingBlock& block, std::span<const std::byte> bytes, const ReadingOptions& options,
                bool count_buckets) {
  std::vector<SortItem>& into = *block.into;
  if (&into == &block.items) {
    into.clear();
    into.reserve(block.whole);
  }
  block.marked_passes.clear();
  block.marked_passes.reserve(block.whole);  // at most one per record, grown at once
  block.bucket_runs.clear();
  block.zeros = 0;
  block.outside_areas = 0;
  ClearTopTable(block.top);
  const std::size_t items_before = into.size();
  const std::uint64_t record_total = options.record_total;
  const AreaSwitchBlock& switches = *options.switches;
  for (std::size_t i = 0; i < block.whole; ++i) {
    const std::uint32_t number = block.first_record + static_cast<std::uint32_t>(i);
    const std::span<const std::byte> record = bytes.subspan(i * kFileRecordSize, kFileRecordSize);
    const ByteReader fields(record);
    const unsigned area = fields.U16(file_offset::kArea);
    const RecordUse use = UseOfRecord(fields.U32(file_offset::kLeadingField), area, number == record_total, switches);
    if (use == RecordUse::kPassedOver) continue;
    ++block.zeros;
    if (use == RecordUse::kOutsideAreas) ++block.outside_areas;
    if (use == RecordUse::kOutsideAreas || use == RecordUse::kNotSelected) continue;
    // The bar value of a pass is marked when the next pass ends.
    if (use == RecordUse::kTaken) block.marked_passes.push_back(block.zeros);
    const ListedFile file = ParseListedFile(record);
    SortItem item = MakeSortItem(area, file.name, number);
    item.line_length = static_cast<std::uint8_t>(FileLineSize(file) + 2);
    into.push_back(item);
    if (options.top_files) TopInsert(block.top, number, file.downloads);
  }
  if (count_buckets) AppendBucketRuns(std::span(into).subspan(items_before), block.bucket_runs);
}

}  // namespace

Status ReadCatalogue(File& file, const ReadingOptions& options, Console& console, const Workers& workers,
                     CatalogueReading& result) {
  ProgressMarks marks(console, kReadingLabel, kReadingRow);
  const std::uint64_t record_total = options.record_total;
  const std::size_t block_records = std::max<std::size_t>(options.block_records, 1);
  constexpr std::uint64_t kFirstRecord = 2;  // record 0 has number 1
  const std::uint64_t records = record_total >= kFirstRecord ? record_total - kFirstRecord + 1 : 0;
  const bool run_inline = workers.count() == 0;
  const bool read_on_workers = !run_inline && file.ReadsAtOffsets();
  // Only a list long enough to be ordered by buckets needs their counts.
  if (record_total > kBucketedListLength) result.counts.Start();
  const bool count_buckets = result.counts.started();
  // Run inline, the blocks add their items to one list, made ready for
  // every record to be taken (up to a bound on what is set aside ahead).
  std::vector<SortItem> inline_items;
  if (run_inline) {
    ReserveLarge(inline_items, static_cast<std::size_t>(std::min<std::uint64_t>(record_total, kInlineReserveLimit)));
  }

  // Block `index`: its first record and how many it asks for.
  const auto place_block = [&](std::size_t index, ReadingBlock& block) {
    const std::uint64_t first = kFirstRecord + static_cast<std::uint64_t>(index) * block_records;
    block.first_record = static_cast<std::uint32_t>(first);
    block.into = run_inline ? &inline_items : &block.items;
    return static_cast<std::size_t>(std::min<std::uint64_t>(block_records, record_total - first + 1));
  };
  // A failed read or the end of the file ends the pass at its block.
  const auto ends_the_pass = [](const ReadingBlock& block) { return block.read_error || block.short_read; };
  // Where the workers read, a block is read and parsed by one worker in a
  // row, into bytes lent for the two: the block keeps only its results.
  ScratchPool<BlockBytes> lent_bytes;
  InOrderPass<ReadingBlock>::Fill fill;
  if (read_on_workers) {
    fill = [&](std::size_t index, ReadingBlock& block) {
      const std::size_t count = place_block(index, block);
      const auto bytes = lent_bytes.Borrow();
      TakeRead(block, file.ReadAt((block.first_record - 1) * std::uint64_t{kFileRecordSize},
                                  bytes->Sized(count * kFileRecordSize)),
               count);
      ParseBlock(block, bytes->bytes(), options, count_buckets);
      return !ends_the_pass(block);
    };
  } else {
    fill = [&](std::size_t index, ReadingBlock& block) {
      const std::size_t count = place_block(index, block);
      TakeRead(block, file.Read(block.bytes.Sized(count * kFileRecordSize)), count);
      return !ends_the_pass(block);
    };
  }
  const PassShape shape{.blocks = static_cast<std::size_t>((records + block_records - 1) / block_records),
                        .ahead = read_on_workers ? kBlocksPerWorker * workers.count() : 0,
                        .fill_on = read_on_workers ? FillOn::kWorkers : FillOn::kHere};
  InOrderPass<ReadingBlock> pass(workers, shape, std::move(fill), [&](ReadingBlock& block) {
    if (!read_on_workers) ParseBlock(block, block.bytes.bytes(), options, count_buckets);
  });

  std::uint64_t passes_before = 0;  // passes ended in the blocks taken up
  // The bar's value grows with the passes: only the first pass of each
  // value marks a cell, the others would mark it again.
  const auto value_of = [&](std::uint32_t pass) {
    return static_cast<int>(RoundHalfAway(static_cast<double>((passes_before + pass) * kBarCells) /
                                          static_cast<double>(record_total)));
  };
  // Takes up the blocks' findings in file order: the bar's marks, the
  // ranking, the items; ends at a block's failure.
  while (ReadingBlock* const block = pass.Next()) {
    const auto marked_end = block->marked_passes.end();
    for (auto marked = block->marked_passes.begin(); marked != marked_end;) {
      const int value = value_of(*marked);
      QX_TRY(marks.Mark(value));
      marked = std::partition_point(marked, marked_end, [&](std::uint32_t later) { return value_of(later) <= value; });
    }
    passes_before += block->zeros;
    result.outside_areas += block->outside_areas;
    for (const TopSlot& slot : block->top) {
      if (slot.record != 0) TopInsert(result.top, slot.record, slot.downloads);
    }
    if (count_buckets) result.counts.Add(std::span<const BucketRun>(block->bucket_runs));
    if (!run_inline) result.pieces.push_back(std::move(block->items));
    if (block->read_error) return *block->read_error;
    if (block->short_read) return RecordReadError(file, block->first_record + block->whole);
  }
  if (run_inline) result.pieces.push_back(std::move(inline_items));
  return Status::Ok();
}

}  // namespace quorix
