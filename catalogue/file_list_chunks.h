// The file list's chunks: the list is written a chunk of consecutive slots
// at a time, each chunk's records read again from "allfiles.dat" (on the
// workers where the file reads at offsets) and their lines made in place, so
// that the walk in list order writes lines ready in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/file_list_bulletin.h"
#include "catalogue/file_record.h"
#include "files/file_system.h"
#include "text/status.h"
#include "work/block_bytes.h"
#include "work/in_order_pass.h"
#include "work/large_buffers.h"
#include "work/scratch_pool.h"
#include "work/workers.h"

namespace quorix::file_list {

inline constexpr std::uint32_t kNotListed = 0xFFFFFFFF;
// Where the workers read, the list is written in about this many chunks,
// each at least kLeastChunk bytes of lines.
inline constexpr std::uint64_t kOverlappedChunks = 4;
inline constexpr std::size_t kLeastChunk = std::size_t{1} << 20;
inline constexpr std::size_t kLeastOverlappingWorkers = 4;
// The list's setup is shared out in parts of at least this many slots.
inline constexpr std::size_t kLeastSetupPart = std::size_t{1} << 16;

// What the walk in list order needs of a listed file besides its line: its
// area and the figures its area's totals add.
struct ListedFileFigures {
  std::int32_t size = 0;
  std::uint16_t downloads = 0;
  std::uint16_t area = 0;
};

// How a listed file's record came out of the chunk's reading.
enum class SlotState : std::uint8_t {
  kMissing,  // no whole record read for it: error 100 naming the record
  kPlaced,   // its line is at its place
  kChanged,  // read, but its line is not of the length its item says
  kFailed,   // the read of its block failed
};

// A chunk of the list: consecutive list slots, their lines' places and
// what reading their records gave. A chunk's room is kept for the next.
struct ListingChunk {
  // Makes the chunk the list's slots from `first` to `last`, nothing read yet.
  void Reset(std::size_t first, std::size_t last, std::span<const SortItem> list) {
    begin = first;
    end = last;
    const std::size_t count = end - begin;
    // Touched first here: room made now is advised before.
    if (offsets.capacity() < count + 1) ReserveLarge(offsets, count + 1);
    if (totals.capacity() < count) ReserveLarge(totals, count);
    offsets.resize(count + 1);
    offsets[0] = 0;
    for (std::size_t i = 0; i < count; ++i) offsets[i + 1] = offsets[i] + list[begin + i].line_length;
    if (offsets[count] > lines_capacity) {
      lines = MakeLargeArray<char>(offsets[count]);
      lines_capacity = offsets[count];
    }
    totals.resize(count);  // each set where its state is set
    states.assign(count, SlotState::kMissing);
    exceptions.clear();
    changed.clear();
    read_errors.clear();
  }

  std::size_t begin = 0;  // first slot of the list
  std::size_t end = 0;
  std::vector<std::uint32_t> offsets;  // per slot and one more: where its line starts in `lines`
  std::unique_ptr<char[]> lines;       // left unset until the lines are made
  std::size_t lines_capacity = 0;
  std::vector<ListedFileFigures> totals;
  std::vector<SlotState> states;
  // Changed records (their bytes as read) and failed reads, by slot.
  struct Exception {
    std::uint32_t slot;  // in the chunk
    std::uint32_t index; // into `changed` or `read_errors`
  };
  std::vector<Exception> exceptions;
  std::vector<std::array<std::byte, kFileRecordSize>> changed;
  std::vector<DosError> read_errors;
};

// Records read since the reading pass whose lines changed length: the slot
// in the chunk and the record's bytes as read.
using ChangedRecords = std::vector<std::pair<std::uint32_t, std::array<std::byte, kFileRecordSize>>>;

// Makes the lines of the chunk's files among the whole records `bytes`, the
// first of them record `first_record`. Slots are distinct per record, so
// calls for distinct blocks touch distinct parts of the chunk.
void PlaceLines(ListingChunk& chunk, std::span<const std::uint32_t> slot_of, std::uint64_t first_record,
                std::span<const std::byte> bytes, ChangedRecords& changed);

// One block of the file read for a chunk, and the records in it whose
// lines changed length. The pass's ring keeps the blocks, their buffers
// kept from block to block.
struct ListingBlock {
  BlockBytes bytes;
  std::uint64_t first_record = 0;
  std::optional<DosError> read_error;
  ChangedRecords changed;
};
// Reads the blocks that hold a chunk's records and makes their lines, in
// one in-order pass per chunk: the workers read the blocks where the file
// reads at offsets (the next chunk is then read while one is written), else
// they are read here, block after block, and the lines made by the workers
// when there are any.
class ChunkReading {
 public:
  ChunkReading(File& catalogue, std::span<const std::uint32_t> slot_of, const ListingOptions& options)
      : catalogue_(catalogue),
        slot_of_(slot_of),
        workers_(options.workers),
        block_records_(std::max<std::size_t>(options.block_records, 1)),
        on_workers_(workers_.count() > 0 && catalogue.ReadsAtOffsets()),
        overlaps_(on_workers_ && workers_.count() >= kLeastOverlappingWorkers) {}

  // Whether the next chunk is read while this one is written: where the
  // workers read, and enough of them to read the file once more per chunk
  // in less time than the writing takes.
  bool Overlaps() const { return overlaps_; }

  // Starts the chunk's pass over the blocks that hold its records.
  void Start(ListingChunk& chunk, std::span<const SortItem> list) {
    chunk_ = &chunk;
    ListBlocks(chunk, list);
    taken_ = 0;
    // Where the workers read, every block of the chunk may be under way at
    // once (its bytes let go once its lines are made): the workers never
    // wait for the writing to take the blocks up. Else a window of blocks
    // is read ahead here.
    const PassShape shape{.blocks = blocks_.size(),
                          .ahead = on_workers_ ? blocks_.size() : workers_.count() + 2,
                          .fill_on = on_workers_ ? FillOn::kWorkers : FillOn::kHere};
    InOrderPass<ListingBlock>::Fill fill;
    if (on_workers_) {
      // Read and its lines made by one worker in a row, into bytes lent for
      // the two: the block keeps only what changed.
      fill = [this, &chunk](std::size_t index, ListingBlock& block) {
        const std::uint64_t first_record = blocks_[index];
        const auto bytes = lent_bytes_.Borrow();
        const std::size_t whole = TakeRead(
            block, first_record, catalogue_.ReadAt((first_record - 1) * kFileRecordSize, bytes->Sized(BlockSize())));
        if (!block.read_error) PlaceLines(chunk, slot_of_, first_record, bytes->bytes().first(whole), block.changed);
        return true;
      };
    } else {
      fill = [this](std::size_t index, ListingBlock& block) {
        const std::uint64_t first_record = blocks_[index];
        const std::span<std::byte> into = block.bytes.Sized(BlockSize());
        const Status seek = catalogue_.Seek((first_record - 1) * kFileRecordSize);
        block.bytes.Sized(TakeRead(block, first_record,
                                   seek.ok() ? catalogue_.Read(into) : Result<std::size_t>(seek.error())));
        return true;
      };
    }
    pass_.emplace(workers_, shape, std::move(fill), [this, &chunk](ListingBlock& block) {
      if (!on_workers_ && !block.read_error) {
        PlaceLines(chunk, slot_of_, block.first_record, block.bytes.bytes(), block.changed);
      }
    });
  }

  // Takes up the chunk's next block, if one is left: its changed records
  // and its failed read go in the chunk.
  void TakeUpOne() {
    if (taken_ == blocks_.size()) return;
    ++taken_;
    TakeUp(*pass_->Next());
  }

  // Takes up the chunk's blocks left and puts its exceptions in slot order.
  void Finish() {
    while (taken_ < blocks_.size()) TakeUpOne();
    pass_.reset();
    std::sort(chunk_->exceptions.begin(), chunk_->exceptions.end(),
              [](const ListingChunk::Exception& a, const ListingChunk::Exception& b) { return a.slot < b.slot; });
  }

 private:
  std::size_t BlockSize() const { return block_records_ * kFileRecordSize; }

  // The block as a read gave it: the bytes of its whole records (a read
  // gives fewer bytes only at the end of the file), or none and the read's
  // error. A failed block fails only its own files, at their turns.
  static std::size_t TakeRead(ListingBlock& block, std::uint64_t first_record, const Result<std::size_t>& got) {
    block.first_record = first_record;
    block.changed.clear();
    block.read_error.reset();
    if (got.ok()) return got.value() / kFileRecordSize * kFileRecordSize;
    block.read_error = got.error();
    return 0;
  }

  // The blocks that hold the chunk's records, by their first record, first to last.
  void ListBlocks(const ListingChunk& chunk, std::span<const SortItem> list) {
    blocks_.clear();
    std::uint32_t last_record = 0;
    for (std::size_t slot = chunk.begin; slot < chunk.end; ++slot) last_record = std::max(last_record, list[slot].record);
    if (last_record == 0) return;
    std::vector<bool> needed(static_cast<std::size_t>(last_record - 1) / block_records_ + 1, false);
    for (std::size_t slot = chunk.begin; slot < chunk.end; ++slot) {
      if (list[slot].record != 0) needed[static_cast<std::size_t>(list[slot].record - 1) / block_records_] = true;
    }
    for (std::size_t index = 0; index < needed.size(); ++index) {
      if (needed[index]) blocks_.push_back(static_cast<std::uint64_t>(index) * block_records_ + 1);
    }
  }

  void TakeUp(const ListingBlock& block) {
    ListingChunk& chunk = *chunk_;
    if (block.read_error) FailBlock(chunk, block.first_record, *block.read_error);
    for (const auto& [slot, bytes] : block.changed) {
      chunk.exceptions.push_back({slot, static_cast<std::uint32_t>(chunk.changed.size())});
      chunk.changed.push_back(bytes);
    }
  }

  // Every file of the chunk in a block whose read failed fails with its error at its turn.
  void FailBlock(ListingChunk& chunk, std::uint64_t first_record, const DosError& read_error) {
    const auto error = static_cast<std::uint32_t>(chunk.read_errors.size());
    chunk.read_errors.push_back(read_error);
    for (std::uint64_t number = first_record; number < first_record + block_records_ && number < slot_of_.size();
         ++number) {
      const std::uint32_t slot = slot_of_[number];
      if (slot == kNotListed || slot < chunk.begin || slot >= chunk.end) continue;
      chunk.states[slot - chunk.begin] = SlotState::kFailed;
      chunk.exceptions.push_back({static_cast<std::uint32_t>(slot - chunk.begin), error});
    }
  }

  File& catalogue_;
  const std::span<const std::uint32_t> slot_of_;
  const Workers workers_;
  const std::size_t block_records_;
  const bool on_workers_;
  const bool overlaps_;
  ListingChunk* chunk_ = nullptr;
  std::vector<std::uint64_t> blocks_;  // first record of each block to read
  std::size_t taken_ = 0;              // blocks taken up
  ScratchPool<BlockBytes> lent_bytes_;             // where the workers read
  std::optional<InOrderPass<ListingBlock>> pass_;  // last: it ends before what its steps use
};

// Sets slot_of[record] to the slot of each listed record (kNotListed for
// the others; record 0 is not a file: error 100 at its turn) and says
// whether a record is listed twice. With workers, the slots are first sorted
// out by ranges of records, a part of the list each, then each range's
// entries written by one part: no two parts write one entry.
bool MapSlots(const Workers& workers, std::span<const SortItem> list, std::span<std::uint32_t> slot_of);

// The end of the chunk that starts at slot `begin`: its lines fit in
// `budget` bytes, and it holds at least one file.
std::size_t ChunkEnd(std::span<const SortItem> list, std::size_t begin, std::size_t budget);

}  // namespace quorix::file_list
