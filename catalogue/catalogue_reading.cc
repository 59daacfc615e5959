#include "catalogue/catalogue_reading.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "catalogue/catalogue_records.h"
#include "catalogue/file_list_bulletin.h"
#include "catalogue/file_record.h"
#include "catalogue/read_block.h"
#include "catalogue/progress_bar.h"
#include "records/byte_reader.h"
#include "work/large_buffers.h"
#include "text/number_format.h"

namespace quorix {

namespace {

constexpr std::string_view kReadingLabel = "Reading";
constexpr int kReadingRow = 1;
constexpr int kBarCells = 20;
constexpr std::uint64_t kInlineReserveLimit = 1 << 22;

// One block of records and what parsing it gives. A pass of the reading
// (records up to one whose leading field is 0, or up to the end of the
// file) may start in an earlier block: a block counts its passes from the
// first that ends in it, and the run adds the passes of the blocks before.
struct ReadingBlock : TaskPool::Job {
  void Run() override {
    if (file != nullptr) ReadHere();
    if (into == nullptr) {
      items.reserve(whole);
      into = &items;
    }
    marked_passes.reserve(whole);  // at most one per record, grown at once
    const std::size_t items_before = into->size();
    const std::uint64_t record_total = options->record_total;
    for (std::size_t i = 0; i < whole; ++i) {
      const std::uint32_t number = first_record + static_cast<std::uint32_t>(i);
      const std::span<const std::byte> record = bytes.bytes().subspan(i * kFileRecordSize, kFileRecordSize);
      const ByteReader fields(record);
      const std::uint32_t leading = fields.U32(file_offset::kLeadingField);
      // Only the end of the file ends a pass at a record not to be taken.
      if (leading != 0 && number != record_total) continue;
      if (leading == 0) ++zeros;
      const std::uint32_t pass = leading == 0 ? zeros : zeros + 1;
      const unsigned area = fields.U16(file_offset::kArea);
      if (!AreaSelected(*options->switches, area)) {
        if ((area == 0 || area > kAreaCount) && leading == 0) ++outside_areas;
        continue;
      }
      // The bar value of a pass is marked when the next pass ends: the last one's never is.
      if (number != record_total) marked_passes.push_back(pass);
      if (leading != 0) continue;
      const ListedFile file = ParseListedFile(record);
      SortItem item = MakeSortItem(area, file.name, number);
      item.line_length = static_cast<std::uint8_t>(FileLineSize(file) + 2);
      into->push_back(item);
      if (options->top_files) TopInsert(top, number, file.downloads);
    }
    if (counts->started()) {
      const std::span<const SortItem> made = std::span(*into).subspan(items_before);
      if (into == &items) {
        counts->AddShared(made);
      } else {
        counts->Add(made);
      }
    }
  }

  // The read made by the worker itself, where the file reads at offsets.
  void ReadHere() {
    const Result<std::size_t> got = file->ReadAt(offset, bytes.Sized(count * kFileRecordSize));
    if (!got.ok()) {
      read_error = got.error();
      return;
    }
    whole = got.value() / kFileRecordSize;
    short_read = whole < count;  // a read gives fewer bytes only at the end of the file
  }

  const ReadingOptions* options = nullptr;
  BucketCounts* counts = nullptr;  // the items' buckets, counted as they are made
  File* file = nullptr;      // set when the worker reads the block
  std::uint64_t offset = 0;  // where the block starts in the file
  std::size_t count = 0;     // records asked for
  ReadBlock bytes;
  std::uint32_t first_record = 0;  // the record number of the block's first record
  std::size_t whole = 0;           // whole records read
  std::optional<DosError> read_error;
  bool short_read = false;  // the file ended in the block

  std::vector<SortItem> items;
  std::vector<SortItem>* into = nullptr;  // where the items go: `items` unless run inline
  // Where workers claim the blocks: set when the block has been read and
  // parsed, or has failed (a failed allocation, thrown again at its turn).
  std::atomic<bool> ready{false};
  std::exception_ptr failure;
  std::vector<std::uint32_t> marked_passes;  // counted from the block's first
  std::uint32_t zeros = 0;                   // records with a leading field of 0
  std::uint64_t outside_areas = 0;
  TopTable top{};
};

// A worker's share of the blocks where the workers read: it claims the next
// block not yet claimed, reads and parses it, and marks it ready, until none
// is left or the pass has stopped. A block claimed is always marked ready.
struct BlockClaimer : TaskPool::Job {
  void Run() override {
    while (!stop->load(std::memory_order_relaxed)) {
      const std::size_t claim = next->fetch_add(1, std::memory_order_relaxed);
      if (claim >= blocks->size()) break;
      ReadingBlock& block = *(*blocks)[claim];
      block.bytes = std::move(bytes);
      try {
        block.Run();
      } catch (...) {
        block.failure = std::current_exception();
        stop->store(true, std::memory_order_relaxed);
      }
      bytes = std::move(block.bytes);
      {
        const std::lock_guard lock(*mutex);
        block.ready.store(true, std::memory_order_release);
      }
      ready_changed->notify_all();
    }
  }

  const std::vector<std::unique_ptr<ReadingBlock>>* blocks = nullptr;
  std::atomic<std::size_t>* next = nullptr;
  std::atomic<bool>* stop = nullptr;
  std::mutex* mutex = nullptr;  // taken to mark a block ready
  std::condition_variable* ready_changed = nullptr;
  ReadBlock bytes;  // the worker's buffer, handed from block to block
};

// The claimers of a pass: stopped and waited for when the pass ends, early
// or not, since they read the blocks and the caller's options.
class Claimers {
 public:
  explicit Claimers(TaskPool& pool) : pool_(pool) {}
  ~Claimers() {
    stop.store(true, std::memory_order_relaxed);
    // The pass has ended; what the claimers met is in their blocks.
    for (const auto& claimer : claimers_) pool_.WaitAndDrop(*claimer);
  }
  Claimers(const Claimers&) = delete;
  Claimers& operator=(const Claimers&) = delete;

  void Start(const std::vector<std::unique_ptr<ReadingBlock>>& blocks) {
    const std::size_t count = std::min(pool_.size(), blocks.size());
    for (std::size_t i = 0; i < count; ++i) {
      auto claimer = std::make_shared<BlockClaimer>();
      claimer->blocks = &blocks;
      claimer->next = &next;
      claimer->stop = &stop;
      claimer->mutex = &mutex_;
      claimer->ready_changed = &ready_changed_;
      pool_.Submit(claimer);
      claimers_.push_back(std::move(claimer));
    }
  }

  // Waits until the block has been marked ready.
  void WaitFor(const ReadingBlock& block) {
    if (block.ready.load(std::memory_order_acquire)) return;
    std::unique_lock lock(mutex_);
    ready_changed_.wait(lock, [&] { return block.ready.load(std::memory_order_acquire); });
  }

  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};

 private:
  TaskPool& pool_;
  std::mutex mutex_;
  std::condition_variable ready_changed_;
  std::vector<std::shared_ptr<BlockClaimer>> claimers_;
};

// The blocks given out and not yet taken up: waited for when the pass ends
// early, since their jobs read the caller's options.
class PendingBlocks {
 public:
  explicit PendingBlocks(TaskPool* pool) : pool_(pool) {}
  ~PendingBlocks() {
    if (pool_ == nullptr) return;
    // The pass already failed; what the blocks met no longer matters.
    for (const auto& block : blocks) pool_->WaitAndDrop(*block);
  }
  PendingBlocks(const PendingBlocks&) = delete;
  PendingBlocks& operator=(const PendingBlocks&) = delete;

  std::deque<std::shared_ptr<ReadingBlock>> blocks;

 private:
  TaskPool* pool_;
};

}  // namespace

Status ReadCatalogue(File& file, const ReadingOptions& options, Console& console, TaskPool* pool,
                     CatalogueReading& result) {
  ProgressMarks marks(console, kReadingLabel, kReadingRow);
  const std::uint64_t record_total = options.record_total;
  const std::size_t block_records = std::max<std::size_t>(options.block_records, 1);
  // Blocks read ahead of their turn: enough to keep the workers busy.
  const std::size_t window = pool != nullptr ? 2 * pool->size() : 1;
  PendingBlocks ahead(pool);
  std::deque<std::shared_ptr<ReadingBlock>>& pending = ahead.blocks;
  std::vector<ReadBlock> spare;  // buffers of blocks taken up
  std::uint64_t next_record = 2;              // record 0 has number 1
  bool reading = next_record <= record_total;
  std::uint64_t passes_before = 0;            // passes ended in the blocks taken up
  const bool read_on_workers = pool != nullptr && file.ReadsAtOffsets();
  // Run inline, the blocks add their items to one list, made ready for
  // every record to be taken (up to a bound on what is set aside ahead).
  std::vector<SortItem> inline_items;
  // Only a list long enough to be ordered by buckets needs their counts.
  if (record_total > kBucketedListLength) result.counts.Start();
  if (pool == nullptr) {
    inline_items.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(record_total, kInlineReserveLimit)));
    AdviseHugePages(inline_items.data(), inline_items.capacity() * sizeof(SortItem));
  }

  // Takes up a block's findings in file order: the bar's marks, the ranking,
  // the items; gives the block's failure, if any.
  const auto take_up = [&](ReadingBlock& block) -> Status {
    // The bar's value grows with the passes: only the first pass of each
    // value marks a cell, the others would mark it again.
    const auto value_of = [&](std::uint32_t pass) {
      return static_cast<int>(RoundHalfAway(static_cast<double>((passes_before + pass) * kBarCells) /
                                            static_cast<double>(record_total)));
    };
    const auto marked_end = block.marked_passes.end();
    for (auto pass = block.marked_passes.begin(); pass != marked_end;) {
      const int value = value_of(*pass);
      QX_TRY(marks.Mark(value));
      pass = std::partition_point(pass, marked_end, [&](std::uint32_t later) { return value_of(later) <= value; });
    }
    passes_before += block.zeros;
    result.outside_areas += block.outside_areas;
    for (const TopSlot& slot : block.top) {
      if (slot.record != 0) TopInsert(result.top, slot.record, slot.downloads);
    }
    if (pool != nullptr) result.pieces.push_back(std::move(block.items));
    if (block.read_error) return *block.read_error;
    if (block.short_read) return RecordReadError(file, block.first_record + block.whole);
    return Status::Ok();
  };

  if (read_on_workers) {
    // The workers claim the blocks, each reading and parsing the next not
    // yet claimed; no block waits for its turn to be given out.
    std::vector<std::unique_ptr<ReadingBlock>> blocks;
    for (std::uint64_t first = next_record; first <= record_total; first += block_records) {
      auto block = std::make_unique<ReadingBlock>();
      block->options = &options;
      block->counts = &result.counts;
      block->first_record = static_cast<std::uint32_t>(first);
      block->file = &file;
      block->offset = (first - 1) * kFileRecordSize;
      block->count = static_cast<std::size_t>(std::min<std::uint64_t>(block_records, record_total - first + 1));
      blocks.push_back(std::move(block));
    }
    Claimers claimers(*pool);
    claimers.Start(blocks);
    for (std::unique_ptr<ReadingBlock>& block : blocks) {
      claimers.WaitFor(*block);
      if (block->failure) std::rethrow_exception(block->failure);
      QX_TRY(take_up(*block));
      block.reset();
    }
    return Status::Ok();
  }

  while (reading || !pending.empty()) {
    while (reading && pending.size() < window) {
      auto block = std::make_shared<ReadingBlock>();
      block->options = &options;
      block->counts = &result.counts;
      block->first_record = static_cast<std::uint32_t>(next_record);
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(block_records, record_total - next_record + 1));
      if (!spare.empty()) {
        block->bytes = std::move(spare.back());
        spare.pop_back();
      }
      const Result<std::size_t> got = file.Read(block->bytes.Sized(count * kFileRecordSize));
      next_record += count;
      if (next_record > record_total) reading = false;
      if (!got.ok()) {
        block->read_error = got.error();
        reading = false;
      } else {
        block->whole = got.value() / kFileRecordSize;
        // A read gives fewer bytes only at the end of the file.
        if (block->whole < count) {
          block->short_read = true;
          reading = false;
        }
      }
      if (pool == nullptr) {
        block->into = &inline_items;
        block->Run();
      } else if (block->whole == 0) {
        TaskPool::MarkDone(*block);
      } else {
        pool->Submit(block);
      }
      pending.push_back(std::move(block));
    }
    const std::shared_ptr<ReadingBlock> block = std::move(pending.front());
    pending.pop_front();
    if (pool != nullptr) pool->Wait(*block);
    QX_TRY(take_up(*block));
    spare.push_back(std::move(block->bytes));
  }
  if (pool == nullptr) result.pieces.push_back(std::move(inline_items));
  return Status::Ok();
}

}  // namespace quorix
