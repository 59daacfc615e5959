#include "catalogue/file_list_bulletin.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/catalogue_format.h"
#include "catalogue/progress_bar.h"
#include "work/block_bytes.h"
#include "work/scratch_pool.h"
#include "work/in_order_pass.h"
#include "text/fixed_string.h"
#include "work/large_buffers.h"
#include "text/precondition.h"
#include "text/number_format.h"
#include "text/text.h"

namespace quorix {

namespace {

constexpr std::size_t kListPathCapacity = 67;
constexpr std::string_view kWritingLabel = "Writing";
constexpr int kWritingRow = 2;
constexpr int kBarCells = 20;

}  // namespace

void FileTotals::Add(std::int32_t size, std::uint16_t file_downloads) {
  ++files;
  downloads += file_downloads;
  kilobytes += Kilobytes(size);
}

void FileTotals::Combine(const FileTotals& area) {
  files += area.files;
  downloads += area.downloads;
  kilobytes += area.kilobytes;
}

Result<BulletinWriter> WriteListHeader(FileSystem& files, std::string_view list_path,
                                       std::string_view system_name, std::string_view sysop_line,
                                       std::string_view date_line) {
  QX_ASSIGN_OR_RETURN(BulletinWriter bulletin,
                      BulletinWriter::Create(files, CutTo(list_path, kListPathCapacity)));
  QX_TRY(bulletin.Line(Centred(system_name)));
  QX_TRY(bulletin.Line(Centred(sysop_line)));
  QX_TRY(bulletin.Line(Centred(date_line)));
  return bulletin;
}

std::size_t FileLineSize(const ListedFile& file) {
  return std::max<std::size_t>(file.name.size(), 13) + SizeFieldLength(file.size) + 2 + file.description.size();
}

char* PutFileLine(char* out, const ListedFile& file) {
  std::memcpy(out, file.name.data(), file.name.size());
  out += file.name.size();
  for (std::size_t i = file.name.size(); i < 13; ++i) *out++ = ' ';
  out = PutSizeField(out, file.size);
  *out++ = 'K';
  *out++ = ' ';
  std::memcpy(out, file.description.data(), file.description.size());
  out += file.description.size();
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

void AppendFileLine(std::string& line, const ListedFile& file) {
  const std::size_t start = line.size();
  const std::size_t size = FileLineSize(file);
  line.resize(start + size + 2);
  PutFileLine(line.data() + start, file);
  line.resize(start + size);  // without its CR LF
}

Status WriteAreaHeader(BulletinWriter& bulletin, unsigned area, std::string_view area_name) {
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line(Repeated(' ', 23) + "**  File Area " + FormatInt(area) + "-" +
                       std::string(area_name) + " **"));
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line("File Name     Size  File Description"));
  static const std::string rule = std::string(13, '-') + " " + std::string(5, '-') + " " + std::string(59, '-');
  return bulletin.Line(rule);
}

Status WriteAreaTotals(BulletinWriter& bulletin, unsigned area, const FileTotals& totals) {
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line());
  // The labels, indented, are made once.
  static const std::string area_label = Repeated(' ', 30) + "Totals for area: ";
  static const std::string downloads_label = Repeated(' ', 30) + "Total Downloads: ";
  static const std::string files_label = Repeated(' ', 30) + "Total Files    : ";
  static const std::string megs_label = Repeated(' ', 30) + "Total Megs     : ";
  QX_TRY(bulletin.Line(area_label + FormatInt(area)));
  QX_TRY(bulletin.Line(downloads_label + FormatInt(totals.downloads)));
  QX_TRY(bulletin.Line(files_label + FormatInt(totals.files)));
  QX_TRY(bulletin.Line(megs_label + FormatFixed(totals.kilobytes / 1000, 7, 2)));
  return bulletin.Line("\f");
}

Status WriteGrandTotals(BulletinWriter& bulletin, std::string_view system_name,
                        const FileTotals& totals) {
  QX_TRY(bulletin.Line(Centred("Grand File Totals for:")));
  QX_TRY(bulletin.Line(Centred(system_name)));
  QX_TRY(bulletin.Line());
  // The labels and the credits, indented, are made once.
  static const std::string downloads_label = Repeated(' ', 28) + "Total System Downloads: ";
  static const std::string files_label = Repeated(' ', 28) + "Total System Files    : ";
  static const std::string megs_label = Repeated(' ', 28) + "Total System Megs     : ";
  static const std::array<std::string, 6> credits = {
      Repeated(' ', 38) + "Quorix v4.0",          Repeated(' ', 22) + std::string(kListCreditSentence),
      Repeated(' ', 41) + "- by -",               Repeated(' ', 39) + std::string(kListFirstAuthor),
      Repeated(' ', 43) + "&",                    Repeated(' ', 36) + std::string(kListSecondAuthor)};
  QX_TRY(bulletin.Line(downloads_label + FormatInt(totals.downloads)));
  QX_TRY(bulletin.Line(files_label + FormatInt(totals.files)));
  QX_TRY(bulletin.Line(megs_label + FormatFixed(totals.kilobytes / 1000, 8, 2)));
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line());
  for (const std::string& credit : credits) QX_TRY(bulletin.Line(credit));
  return bulletin.Close();
}

namespace {

constexpr std::uint32_t kNotListed = 0xFFFFFFFF;
// Where the workers read, the list is written in about this many chunks,
// each at least kLeastChunk bytes of lines.
constexpr std::uint64_t kOverlappedChunks = 4;
constexpr std::size_t kLeastChunk = std::size_t{1} << 20;
constexpr std::size_t kLeastOverlappingWorkers = 4;
// The list's setup is shared out in parts of at least this many slots.
constexpr std::size_t kLeastSetupPart = std::size_t{1} << 16;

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
                std::span<const std::byte> bytes, ChangedRecords& changed) {
  const std::size_t whole = bytes.size() / kFileRecordSize;
  // The slot in the chunk of the i-th record, or kNotListed.
  const auto local_of = [&](std::size_t i) -> std::uint32_t {
    const std::uint64_t number = first_record + i;
    if (i >= whole || number >= slot_of.size()) return kNotListed;
    const std::uint32_t slot = slot_of[number];
    if (slot == kNotListed || slot < chunk.begin || slot >= chunk.end) return kNotListed;
    return static_cast<std::uint32_t>(slot - chunk.begin);
  };
  // The slots of records next in the file lie anywhere in the chunk: what a
  // record's line needs is fetched some records ahead, its slot's entries
  // first, then (once they are in) the line's place.
  constexpr std::size_t kEntriesAhead = 16;
  constexpr std::size_t kLineAhead = 8;
  for (std::size_t i = 0; i < whole; ++i) {
    if (const std::uint32_t ahead = local_of(i + kEntriesAhead); ahead != kNotListed) {
      __builtin_prefetch(&chunk.offsets[ahead]);
      __builtin_prefetch(&chunk.totals[ahead], 1);
      __builtin_prefetch(&chunk.states[ahead], 1);
    }
    if (const std::uint32_t ahead = local_of(i + kLineAhead); ahead != kNotListed) {
      // Its first byte and its last (the line may cross into the next cache line).
      __builtin_prefetch(chunk.lines.get() + chunk.offsets[ahead], 1);
      __builtin_prefetch(chunk.lines.get() + chunk.offsets[ahead + 1] - 1, 1);
    }
    const std::uint64_t number = first_record + i;
    if (number >= slot_of.size()) break;
    const std::uint32_t local = local_of(i);
    if (local == kNotListed) continue;
    const std::span<const std::byte> record = bytes.subspan(i * kFileRecordSize, kFileRecordSize);
    const ListedFile file = ParseListedFile(record);
    chunk.totals[local] = ListedFileFigures{file.size, file.downloads, file.area};
    const std::uint32_t place = chunk.offsets[local];
    if (FileLineSize(file) + 2 != chunk.offsets[local + 1] - place) {
      chunk.states[local] = SlotState::kChanged;
      changed.emplace_back(local, std::array<std::byte, kFileRecordSize>{});
      std::copy(record.begin(), record.end(), changed.back().second.begin());
      continue;
    }
    PutFileLine(chunk.lines.get() + place, file);
    chunk.states[local] = SlotState::kPlaced;
  }
}

// One block of the file read for a chunk, and the records in it whose
// lines changed length. The pass's ring keeps the blocks, their buffers
// kept from block to block.
struct ListingBlock {
  BlockBytes bytes;
  std::uint64_t first_record = 0;
  std::optional<DosError> read_error;
  ChangedRecords changed;
};
// The "Writing" bar's value after `written` of `total` files.
int WritingValue(std::size_t written, std::size_t total) {
  const double share = static_cast<double>(written) / static_cast<double>(total);
  return static_cast<int>(RoundHalfAway(share * kBarCells));
}

// The first count of files written after `written` whose bar value differs
// from its value; `total` + 1 when none does.
std::size_t NextWritingChange(std::size_t written, std::size_t total) {
  const int value = WritingValue(written, total);
  std::size_t low = written + 1;
  std::size_t high = total + 1;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (WritingValue(middle, total) != value) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

class FileListWalk {
 public:
  FileListWalk(BulletinWriter& bulletin, const AreaNameTable& area_names, Console& console, std::size_t total)
      : bulletin_(bulletin), area_names_(area_names), marks_(console, kWritingLabel, kWritingRow), total_(total) {}

  // Writes the chunk's files in list order.
  Status Walk(const ListingChunk& chunk, std::span<const SortItem> list, File& catalogue) {
    std::size_t run_start = 0;  // first slot of the lines not yet written
    std::size_t next_exception = 0;
    const std::size_t count = chunk.end - chunk.begin;
    const auto flush = [&](std::size_t end) -> Status {
      if (end <= run_start) return Status::Ok();
      return bulletin_.Write(std::string_view(chunk.lines.get() + chunk.offsets[run_start],
                                              chunk.offsets[end] - chunk.offsets[run_start]));
    };
    for (std::size_t local = 0; local < count; ++local) {
      ++written_;
      const SlotState state = chunk.states[local];
      if (state == SlotState::kMissing) return RecordReadError(catalogue, list[chunk.begin + local].record);
      const ChunkException* exception = nullptr;
      if (state != SlotState::kPlaced) {
        while (chunk.exceptions[next_exception].slot < local) ++next_exception;
        exception = &chunk.exceptions[next_exception];
        if (state == SlotState::kFailed) return chunk.read_errors[exception->index];
      }
      if (written_ == next_change_) {
        QX_TRY(marks_.Mark(WritingValue(written_, total_)));
        next_change_ = NextWritingChange(written_, total_);
      }
      const ListedFileFigures& file = chunk.totals[local];
      if (file.area != current_area_) {
        QX_TRY(flush(local));
        run_start = local;
        if (area_open_) {
          QX_TRY(WriteAreaTotals(bulletin_, current_area_, area_));
          system_.Combine(area_);
          area_ = FileTotals{};
        }
        QX_TRY(WriteAreaHeader(bulletin_, file.area, area_names_.Name(file.area)));
        current_area_ = file.area;
        area_open_ = true;
      }
      if (state == SlotState::kChanged) {
        QX_TRY(flush(local));
        run_start = local + 1;
        line_.clear();
        AppendFileLine(line_, ParseListedFile(chunk.changed[exception->index]));
        QX_TRY(bulletin_.Line(line_));
      }
      area_.Add(file.size, file.downloads);
    }
    return flush(count);
  }

  // The last area's totals, then the system's; closes the bulletin.
  Status Finish(std::string_view system_name) {
    // Written even when nothing was listed: it then names area 0 with zero totals.
    QX_TRY(WriteAreaTotals(bulletin_, current_area_, area_));
    system_.Combine(area_);
    return WriteGrandTotals(bulletin_, system_name, system_);
  }

 private:
  using ChunkException = ListingChunk::Exception;

  BulletinWriter& bulletin_;
  const AreaNameTable& area_names_;
  ProgressMarks marks_;
  const std::size_t total_;
  std::size_t written_ = 0;
  std::size_t next_change_ = 1;
  FileTotals area_;
  FileTotals system_;
  unsigned current_area_ = 0;
  bool area_open_ = false;
  std::string line_;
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

// A listed record and its slot.
struct RecordSlot {
  std::uint32_t record;
  std::uint32_t slot;
};

// Sets slot_of[record] to the slot of each listed record (kNotListed for
// the others; record 0 is not a file: error 100 at its turn) and says
// whether a record is listed twice. With workers, the slots are first sorted
// out by ranges of records, a part of the list each, then each range's
// entries written by one part: no two parts write one entry.
bool MapSlots(const Workers& workers, std::span<const SortItem> list, std::span<std::uint32_t> slot_of) {
  const std::size_t total = list.size();
  const std::size_t ranges = std::max<std::size_t>(workers.count(), 1);
  const std::size_t range_size = std::max<std::size_t>((slot_of.size() + ranges - 1) / ranges, 1);
  const auto fill_range = [&](std::size_t range) {
    const std::size_t first = std::min(slot_of.size(), range * range_size);
    const std::size_t last = std::min(slot_of.size(), first + range_size);
    std::fill(slot_of.begin() + static_cast<std::ptrdiff_t>(first), slot_of.begin() + static_cast<std::ptrdiff_t>(last),
              kNotListed);
  };
  bool listed_twice = false;
  if (ranges == 1 || total < kLeastSetupPart) {
    for (std::size_t range = 0; range < ranges; ++range) fill_range(range);
    for (std::size_t slot = 0; slot < total; ++slot) {
      const std::uint32_t record = list[slot].record;
      if (record == 0) continue;
      listed_twice |= slot_of[record] != kNotListed;
      slot_of[record] = static_cast<std::uint32_t>(slot);
    }
    return listed_twice;
  }
  using Sorted = std::vector<std::vector<RecordSlot>>;  // by range of records
  const std::vector<Sorted> parts = ResultsOfParts<Sorted>(
      workers, total, kLeastSetupPart, [&](std::size_t first, std::size_t last) {
        Sorted sorted(ranges);
        for (std::vector<RecordSlot>& range : sorted) range.reserve((last - first) / ranges * 5 / 4 + 16);
        for (std::size_t slot = first; slot < last; ++slot) {
          const std::uint32_t record = list[slot].record;
          if (record != 0) sorted[record / range_size].push_back({record, static_cast<std::uint32_t>(slot)});
        }
        return sorted;
      });
  for (const std::uint8_t twice :
       ResultsOfParts<std::uint8_t>(workers, ranges, 1, [&](std::size_t first_range, std::size_t last_range) {
         bool found = false;
         for (std::size_t range = first_range; range < last_range; ++range) {
           fill_range(range);
           for (const Sorted& part : parts) {
             for (const RecordSlot& entry : part[range]) {
               found |= slot_of[entry.record] != kNotListed;
               slot_of[entry.record] = entry.slot;
             }
           }
         }
         return static_cast<std::uint8_t>(found);
       })) {
    listed_twice |= twice != 0;
  }
  return listed_twice;
}

// The end of the chunk that starts at slot `begin`: its lines fit in
// `budget` bytes, and it holds at least one file.
std::size_t ChunkEnd(std::span<const SortItem> list, std::size_t begin, std::size_t budget) {
  std::size_t end = begin;
  std::size_t bytes = 0;
  while (end < list.size() && (end == begin || bytes + list[end].line_length <= budget)) bytes += list[end++].line_length;
  return end;
}

}  // namespace

Status WriteFileList(BulletinWriter& bulletin, std::span<const SortItem> list, const AreaNameTable& area_names,
                     File& catalogue, std::string_view system_name, Console& console,
                     const ListingOptions& options) {
  const std::size_t total = list.size();
  // The list's last record and the bytes of its lines.
  struct Sizes {
    std::uint32_t last_record = 0;
    std::uint64_t line_bytes = 0;
  };
  Sizes sizes;
  for (const Sizes& part : ResultsOfParts<Sizes>(options.workers, total, kLeastSetupPart,
                                                  [&](std::size_t first, std::size_t last) {
                                                    Sizes found;
                                                    for (std::size_t slot = first; slot < last; ++slot) {
                                                      found.last_record = std::max(found.last_record, list[slot].record);
                                                      found.line_bytes += list[slot].line_length;
                                                    }
                                                    return found;
                                                  })) {
    sizes.last_record = std::max(sizes.last_record, part.last_record);
    sizes.line_bytes += part.line_bytes;
  }
  // The slot of each listed record; the reading pass takes a record once.
  const std::size_t slot_count = total > 0 ? std::size_t{sizes.last_record} + 1 : 0;
  const auto slots = MakeLargeArray<std::uint32_t>(slot_count);
  const std::span<std::uint32_t> slot_of(slots.get(), slot_count);
  if (MapSlots(options.workers, list, slot_of)) PreconditionFailed("a file record listed twice");

  FileListWalk walk(bulletin, area_names, console, total);
  std::array<ListingChunk, 2> chunks;
  ChunkReading reading(catalogue, slot_of, options);
  std::size_t budget = std::clamp<std::size_t>(options.line_budget, 1, std::uint32_t{0xFFFFFFFF} >> 1);
  if (reading.Overlaps()) {
    // Two chunks are held at a time, the one written and the one read; a
    // few chunks let the reading run beside the writing most of the pass.
    budget = std::min(std::max<std::size_t>(budget / 2, 1),
                      std::max<std::size_t>(static_cast<std::size_t>(sizes.line_bytes / kOverlappedChunks), kLeastChunk));
  }
  if (total == 0) return walk.Finish(system_name);
  const auto start = [&](ListingChunk& chunk, std::size_t begin) {
    chunk.Reset(begin, ChunkEnd(list, begin, budget), list);
    reading.Start(chunk, list);
  };
  std::size_t current = 0;
  start(chunks[current], 0);
  while (true) {
    ListingChunk& chunk = chunks[current];
    reading.Finish();
    const bool more = chunk.end < total;
    if (more && reading.Overlaps()) {
      // The next chunk is read while this one is written: its first block
      // taken up sets the workers going, and they need no other take-up
      // before the chunk's end.
      start(chunks[1 - current], chunk.end);
      reading.TakeUpOne();
    }
    QX_TRY(walk.Walk(chunk, list, catalogue));
    if (!more) break;
    if (!reading.Overlaps()) start(chunks[1 - current], chunk.end);
    current = 1 - current;
  }
  return walk.Finish(system_name);
}

}  // namespace quorix
