#include "catalogue/file_list_bulletin.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/catalogue_format.h"
#include "catalogue/progress_bar.h"
#include "work/block_bytes.h"
#include "work/task_pool.h"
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

void AppendFileLine(std::string& line, const ListedFile& file) {
  line.append(file.name);
  if (file.name.size() < 13) line.append(13 - file.name.size(), ' ');
  AppendSizeField(line, file.size);
  line.append("K ");
  line.append(file.description);
}

Status WriteAreaHeader(BulletinWriter& bulletin, unsigned area, std::string_view area_name) {
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line(Repeated(' ', 23) + "**  File Area " + FormatInt(area) + "-" +
                       std::string(area_name) + " **"));
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line("File Name     Size  File Description"));
  return bulletin.Line(std::string(13, '-') + " " + std::string(5, '-') + " " +
                       std::string(59, '-'));
}

Status WriteAreaTotals(BulletinWriter& bulletin, unsigned area, const FileTotals& totals) {
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Totals for area: " + FormatInt(area)));
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Total Downloads: " + FormatInt(totals.downloads)));
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Total Files    : " + FormatInt(totals.files)));
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Total Megs     : " + FormatFixed(totals.kilobytes / 1000, 7, 2)));
  return bulletin.Line("\f");
}

Status WriteGrandTotals(BulletinWriter& bulletin, std::string_view system_name,
                        const FileTotals& totals) {
  QX_TRY(bulletin.Line(Centred("Grand File Totals for:")));
  QX_TRY(bulletin.Line(Centred(system_name)));
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line(Repeated(' ', 28) + "Total System Downloads: " + FormatInt(totals.downloads)));
  QX_TRY(bulletin.Line(Repeated(' ', 28) + "Total System Files    : " + FormatInt(totals.files)));
  QX_TRY(bulletin.Line(Repeated(' ', 28) + "Total System Megs     : " +
                       FormatFixed(totals.kilobytes / 1000, 8, 2)));
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line(Repeated(' ', 38) + "Quorix v4.0"));
  QX_TRY(bulletin.Line(Repeated(' ', 22) + std::string(kListCreditSentence)));
  QX_TRY(bulletin.Line(Repeated(' ', 41) + "- by -"));
  QX_TRY(bulletin.Line(Repeated(' ', 39) + std::string(kListFirstAuthor)));
  QX_TRY(bulletin.Line(Repeated(' ', 43) + "&"));
  QX_TRY(bulletin.Line(Repeated(' ', 36) + std::string(kListSecondAuthor)));
  return bulletin.Close();
}

namespace {

// Writes the line of one file at `out`, CR LF included; gives its end.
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

// One block read here, its lines made by a worker.
struct ListingBlock : TaskPool::Job {
  void Run() override { PlaceLines(*chunk, slot_of, first_record, bytes.bytes().first(whole * kFileRecordSize), changed); }

  ListingChunk* chunk = nullptr;
  std::span<const std::uint32_t> slot_of;
  BlockBytes bytes;
  std::uint64_t first_record = 0;
  std::size_t whole = 0;
  ChangedRecords changed;
};

// A worker's share of a chunk's blocks where the file reads at offsets: it
// reads and lists the blocks it claims, first to last, until none is left,
// so that no block waits for its turn to be given out.
struct ChunkReader : TaskPool::Job {
  void Run() override {
    const std::size_t size = block_records * kFileRecordSize;
    for (std::size_t claim = next->fetch_add(1, std::memory_order_relaxed); claim < blocks->size();
         claim = next->fetch_add(1, std::memory_order_relaxed)) {
      const std::uint64_t first_record = (*blocks)[claim];
      const Result<std::size_t> got = file->ReadAt((first_record - 1) * kFileRecordSize, bytes.Sized(size));
      if (!got.ok()) {
        failed.emplace_back(first_record, got.error());
        continue;
      }
      // A read gives fewer bytes only at the end of the file.
      PlaceLines(*chunk, slot_of, first_record, bytes.bytes().first(got.value() / kFileRecordSize * kFileRecordSize),
                 changed);
    }
  }

  ListingChunk* chunk = nullptr;
  std::span<const std::uint32_t> slot_of;
  const std::vector<std::uint64_t>* blocks = nullptr;  // first record of each block to read
  std::atomic<std::size_t>* next = nullptr;            // the next block to claim
  File* file = nullptr;
  std::size_t block_records = 0;
  BlockBytes bytes;
  std::vector<std::pair<std::uint64_t, DosError>> failed;  // first record of the block, the read's error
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

// Reads the blocks that hold a chunk's records and makes their lines: by the
// pool's workers, each reading the blocks it claims, where the file reads at
// offsets (the chunk is then read while the one before is written); else
// here, block after block, the lines made by the workers when there is a pool.
class ChunkReading {
 public:
  ChunkReading(File& catalogue, std::span<const SortItem> list, std::span<const std::uint32_t> slot_of,
               const ListingOptions& options)
      : catalogue_(catalogue),
        list_(list),
        slot_of_(slot_of),
        pool_(options.workers.pool()),
        block_records_(std::max<std::size_t>(options.block_records, 1)),
        on_workers_(pool_ != nullptr && catalogue.ReadsAtOffsets()),
        overlaps_(on_workers_ && pool_->size() >= kLeastOverlappingWorkers) {}
  // Their jobs write into the chunk.
  ~ChunkReading() { WaitAll(); }
  ChunkReading(const ChunkReading&) = delete;
  ChunkReading& operator=(const ChunkReading&) = delete;

  // Whether the next chunk is read while this one is written: where the
  // workers read, and enough of them to read the file once more per chunk
  // in less time than the writing takes.
  bool Overlaps() const { return overlaps_; }

  // Reads the chunk, or gives its reading out to the workers.
  void Start(ListingChunk& chunk) {
    chunk_ = &chunk;
    ListBlocks(chunk);
    if (!on_workers_) {
      ReadHere(chunk);
      return;
    }
    next_.store(0, std::memory_order_relaxed);
    const std::size_t readers = std::min(pool_->size(), blocks_.size());
    for (std::size_t i = 0; i < readers; ++i) {
      auto reader = std::make_shared<ChunkReader>();
      reader->chunk = &chunk;
      reader->slot_of = slot_of_;
      reader->blocks = &blocks_;
      reader->next = &next_;
      reader->file = &catalogue_;
      reader->block_records = block_records_;
      if (!spare_.empty()) {
        reader->bytes = std::move(spare_.back());
        spare_.pop_back();
      }
      pool_->Submit(reader);
      readers_.push_back(std::move(reader));
    }
  }

  // Waits until the chunk is read and puts the changed records and failed
  // reads in it, by slot.
  void Finish() {
    ListingChunk& chunk = *chunk_;
    for (const auto& reader : readers_) {
      pool_->Wait(*reader);
      for (const auto& [first_record, error] : reader->failed) FailBlock(chunk, first_record, error);
      TakeChanged(chunk, reader->changed);
      spare_.push_back(std::move(reader->bytes));
    }
    readers_.clear();
    std::sort(chunk.exceptions.begin(), chunk.exceptions.end(),
              [](const ListingChunk::Exception& a, const ListingChunk::Exception& b) { return a.slot < b.slot; });
  }

 private:
  // The blocks that hold the chunk's records, by their first record, first to last.
  void ListBlocks(const ListingChunk& chunk) {
    blocks_.clear();
    std::uint32_t last_record = 0;
    for (std::size_t slot = chunk.begin; slot < chunk.end; ++slot) last_record = std::max(last_record, list_[slot].record);
    if (last_record == 0) return;
    std::vector<bool> needed(static_cast<std::size_t>(last_record - 1) / block_records_ + 1, false);
    for (std::size_t slot = chunk.begin; slot < chunk.end; ++slot) {
      if (list_[slot].record != 0) needed[static_cast<std::size_t>(list_[slot].record - 1) / block_records_] = true;
    }
    for (std::size_t index = 0; index < needed.size(); ++index) {
      if (needed[index]) blocks_.push_back(static_cast<std::uint64_t>(index) * block_records_ + 1);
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

  static void TakeChanged(ListingChunk& chunk, const ChangedRecords& changed) {
    for (const auto& [slot, bytes] : changed) {
      chunk.exceptions.push_back({slot, static_cast<std::uint32_t>(chunk.changed.size())});
      chunk.changed.push_back(bytes);
    }
  }

  // The blocks read here in turn; with a pool, a window of them is listed
  // by the workers while the next are read.
  void ReadHere(ListingChunk& chunk) {
    const std::size_t window = pool_ != nullptr ? pool_->size() + 2 : 1;
    std::deque<std::shared_ptr<ListingBlock>>& pending = pending_;
    const auto take_up = [&]() {
      const std::shared_ptr<ListingBlock> block = std::move(pending.front());
      pending.pop_front();
      if (pool_ != nullptr) pool_->Wait(*block);
      TakeChanged(chunk, block->changed);
      spare_.push_back(std::move(block->bytes));
    };
    for (const std::uint64_t first_record : blocks_) {
      if (pending.size() >= window) take_up();
      auto block = std::make_shared<ListingBlock>();
      block->chunk = &chunk;
      block->slot_of = slot_of_;
      block->first_record = first_record;
      if (!spare_.empty()) {
        block->bytes = std::move(spare_.back());
        spare_.pop_back();
      }
      const std::span<std::byte> into = block->bytes.Sized(block_records_ * kFileRecordSize);
      const Status seek = catalogue_.Seek((first_record - 1) * kFileRecordSize);
      const Result<std::size_t> got = seek.ok() ? catalogue_.Read(into) : Result<std::size_t>(seek.error());
      if (!got.ok()) {
        FailBlock(chunk, first_record, got.error());
        spare_.push_back(std::move(block->bytes));
        continue;
      }
      block->whole = got.value() / kFileRecordSize;
      if (pool_ == nullptr) {
        block->Run();
      } else {
        pool_->Submit(block);
      }
      pending.push_back(std::move(block));
      if (pool_ == nullptr) take_up();
    }
    while (!pending.empty()) take_up();
  }

  void WaitAll() noexcept {
    if (pool_ == nullptr) return;
    // The pass already failed; what the jobs met no longer matters.
    for (const auto& reader : readers_) pool_->WaitAndDrop(*reader);
    for (const auto& block : pending_) pool_->WaitAndDrop(*block);
  }

  File& catalogue_;
  const std::span<const SortItem> list_;
  const std::span<const std::uint32_t> slot_of_;
  TaskPool* const pool_;
  const std::size_t block_records_;
  const bool on_workers_;
  const bool overlaps_;
  ListingChunk* chunk_ = nullptr;
  std::vector<std::uint64_t> blocks_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::shared_ptr<ChunkReader>> readers_;
  std::deque<std::shared_ptr<ListingBlock>> pending_;
  std::vector<BlockBytes> spare_;
};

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
  std::atomic<std::uint32_t> last_record{0};
  std::atomic<std::uint64_t> line_bytes{0};
  RunInParts(options.workers, total, kLeastSetupPart, [&](std::size_t first, std::size_t last) {
    std::uint32_t part_last = 0;
    std::uint64_t part_bytes = 0;
    for (std::size_t slot = first; slot < last; ++slot) {
      part_last = std::max(part_last, list[slot].record);
      part_bytes += list[slot].line_length;
    }
    line_bytes.fetch_add(part_bytes, std::memory_order_relaxed);
    for (std::uint32_t seen = last_record.load(std::memory_order_relaxed);
         seen < part_last && !last_record.compare_exchange_weak(seen, part_last, std::memory_order_relaxed);) {
    }
  });
  // The slot of each listed record; the reading pass takes a record once.
  const std::size_t slot_count = total > 0 ? std::size_t{last_record.load()} + 1 : 0;
  const auto slots = MakeLargeArray<std::uint32_t>(slot_count);
  const std::span<std::uint32_t> slot_of(slots.get(), slot_count);
  RunInParts(options.workers, slot_count, kLeastSetupPart, [&](std::size_t first, std::size_t last) {
    std::fill(slot_of.begin() + static_cast<std::ptrdiff_t>(first), slot_of.begin() + static_cast<std::ptrdiff_t>(last),
              kNotListed);
  });
  std::atomic<bool> listed_twice{false};
  RunInParts(options.workers, total, kLeastSetupPart, [&](std::size_t first, std::size_t last) {
    for (std::size_t slot = first; slot < last; ++slot) {
      const std::uint32_t record = list[slot].record;
      if (record == 0) continue;  // not a file: error 100 at its turn
      const std::uint32_t before =
          std::atomic_ref<std::uint32_t>(slot_of[record]).exchange(static_cast<std::uint32_t>(slot), std::memory_order_relaxed);
      if (before != kNotListed) listed_twice.store(true, std::memory_order_relaxed);
    }
  });
  if (listed_twice.load()) PreconditionFailed("a file record listed twice");

  FileListWalk walk(bulletin, area_names, console, total);
  std::array<ListingChunk, 2> chunks;
  ChunkReading reading(catalogue, list, slot_of, options);
  std::size_t budget = std::clamp<std::size_t>(options.line_budget, 1, std::uint32_t{0xFFFFFFFF} >> 1);
  if (reading.Overlaps()) {
    // Two chunks are held at a time, the one written and the one read; a
    // few chunks let the reading run beside the writing most of the pass.
    budget = std::min(std::max<std::size_t>(budget / 2, 1),
                      std::max<std::size_t>(static_cast<std::size_t>(line_bytes.load() / kOverlappedChunks), kLeastChunk));
  }
  if (total == 0) return walk.Finish(system_name);
  std::size_t current = 0;
  chunks[current].Reset(0, ChunkEnd(list, 0, budget), list);
  reading.Start(chunks[current]);
  while (true) {
    ListingChunk& chunk = chunks[current];
    reading.Finish();
    const bool more = chunk.end < total;
    if (more && reading.Overlaps()) {
      ListingChunk& next = chunks[1 - current];
      next.Reset(chunk.end, ChunkEnd(list, chunk.end, budget), list);
      reading.Start(next);
    }
    QX_TRY(walk.Walk(chunk, list, catalogue));
    if (!more) break;
    if (!reading.Overlaps()) {
      ListingChunk& next = chunks[1 - current];
      next.Reset(chunk.end, ChunkEnd(list, chunk.end, budget), list);
      reading.Start(next);
    }
    current = 1 - current;
  }
  return walk.Finish(system_name);
}

}  // namespace quorix
