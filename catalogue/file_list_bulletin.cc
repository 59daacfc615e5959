#include "catalogue/file_list_bulletin.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/catalogue_format.h"
#include "catalogue/progress_bar.h"
#include "catalogue/read_block.h"
#include "common/fixed_string.h"
#include "common/precondition.h"
#include "common/number_format.h"
#include "common/text.h"

namespace quorix {

namespace {

constexpr std::size_t kListPathCapacity = 67;
constexpr std::string_view kWritingLabel = "Writing";
constexpr int kWritingRow = 2;
constexpr int kBarCells = 20;

void AddArea(ListTotals& system, const ListTotals& area) {
  system.kilobytes += area.kilobytes;
  system.downloads += area.downloads;
}

}  // namespace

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

Status WriteAreaTotals(BulletinWriter& bulletin, unsigned area, const ListTotals& totals) {
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line());
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Totals for area: " + FormatInt(area)));
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Total Downloads: " + FormatInt(totals.downloads)));
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Total Files    : " + FormatInt(totals.files)));
  QX_TRY(bulletin.Line(Repeated(' ', 30) + "Total Megs     : " + FormatFixed(totals.kilobytes / 1000, 7, 2)));
  return bulletin.Line("\f");
}

Status WriteGrandTotals(BulletinWriter& bulletin, std::string_view system_name,
                        const ListTotals& totals) {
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

// What the walk in list order needs of a listed file besides its line.
struct ListedTotals {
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
// what reading their records gave.
struct ListingChunk {
  std::size_t begin = 0;  // first slot of the list
  std::size_t end = 0;
  std::vector<std::uint32_t> offsets;  // per slot and one more: where its line starts in `lines`
  std::unique_ptr<char[]> lines;  // left unset until the lines are made
  std::vector<ListedTotals> totals;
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

// One block of records read in the listing pass: makes the lines of the
// chunk's files among them. Slots are distinct per record, so blocks touch
// distinct parts of the chunk.
struct ListingBlock : TaskPool::Job {
  void Run() override {
    if (file != nullptr) {
      // Read here, where the file reads at offsets: side by side with the other blocks.
      const Result<std::size_t> got = file->ReadAt((first_record - 1) * kFileRecordSize, bytes.Sized(size));
      if (!got.ok()) {
        read_error = got.error();
        return;
      }
      whole = got.value() / kFileRecordSize;
    }
    for (std::size_t i = 0; i < whole; ++i) {
      const std::uint64_t number = first_record + i;
      if (number >= slot_of->size()) break;
      const std::uint32_t slot = (*slot_of)[number];
      if (slot == kNotListed || slot < chunk->begin || slot >= chunk->end) continue;
      const auto local = static_cast<std::uint32_t>(slot - chunk->begin);
      const std::span<const std::byte> record =
          bytes.bytes().subspan(i * kFileRecordSize, kFileRecordSize);
      const ListedFile file = ParseListedFile(record);
      chunk->totals[local] = ListedTotals{file.size, file.downloads, file.area};
      const std::uint32_t place = chunk->offsets[local];
      if (FileLineSize(file) + 2 != chunk->offsets[local + 1] - place) {
        chunk->states[local] = SlotState::kChanged;
        changed.emplace_back(local, std::array<std::byte, kFileRecordSize>{});
        std::copy(record.begin(), record.end(), changed.back().second.begin());
        continue;
      }
      PutFileLine(chunk->lines.get() + place, file);
      chunk->states[local] = SlotState::kPlaced;
    }
  }

  ListingChunk* chunk = nullptr;
  const std::vector<std::uint32_t>* slot_of = nullptr;
  File* file = nullptr;  // set when the worker reads the block itself
  std::size_t size = 0;  // bytes it asks for
  std::optional<DosError> read_error;
  ReadBlock bytes;
  std::uint64_t first_record = 0;
  std::size_t whole = 0;
  std::vector<std::pair<std::uint32_t, std::array<std::byte, kFileRecordSize>>> changed;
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
  Status Walk(const ListingChunk& chunk, const std::vector<std::uint32_t>& records, File& catalogue) {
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
      if (state == SlotState::kMissing) return RecordReadError(catalogue, records[chunk.begin + local]);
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
      const ListedTotals& file = chunk.totals[local];
      if (file.area != current_area_) {
        QX_TRY(flush(local));
        run_start = local;
        if (area_open_) {
          QX_TRY(WriteAreaTotals(bulletin_, current_area_, area_));
          AddArea(system_, area_);
          area_ = ListTotals{};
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
      ++area_.files;
      ++system_.files;
      area_.downloads += file.downloads;
      area_.kilobytes += Kilobytes(file.size);
    }
    return flush(count);
  }

  // The last area's totals, then the system's; closes the bulletin.
  Status Finish(std::string_view system_name) {
    // Written even when nothing was listed: it then names area 0 with zero totals.
    QX_TRY(WriteAreaTotals(bulletin_, current_area_, area_));
    AddArea(system_, area_);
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
  ListTotals area_;
  ListTotals system_;
  unsigned current_area_ = 0;
  bool area_open_ = false;
  std::string line_;
};

// The blocks given out and not yet taken up: waited for when the pass ends
// early, since their jobs write into the chunk.
class PendingListing {
 public:
  explicit PendingListing(TaskPool* pool) : pool_(pool) {}
  ~PendingListing() { WaitAll(); }
  PendingListing(const PendingListing&) = delete;
  PendingListing& operator=(const PendingListing&) = delete;

  void WaitAll() noexcept {
    if (pool_ == nullptr) return;
    for (const auto& block : blocks) {
      try {
        pool_->Wait(*block);
      } catch (...) {
        // The pass already failed; what the block met no longer matters.
      }
    }
    blocks.clear();
  }

  std::deque<std::shared_ptr<ListingBlock>> blocks;

 private:
  TaskPool* pool_;
};

// Reads the blocks that hold the chunk's records, first to last, and makes
// their lines.
void ReadChunk(ListingChunk& chunk, const std::vector<std::uint32_t>& records,
               const std::vector<std::uint32_t>& slot_of, File& catalogue, const ListingOptions& options) {
  const std::size_t block_records = std::max<std::size_t>(options.block_records, 1);
  TaskPool* const pool = options.pool;
  std::uint32_t last_record = 0;
  for (std::size_t slot = chunk.begin; slot < chunk.end; ++slot) last_record = std::max(last_record, records[slot]);
  if (last_record == 0) return;
  std::vector<bool> needed(static_cast<std::size_t>(last_record - 1) / block_records + 1, false);
  for (std::size_t slot = chunk.begin; slot < chunk.end; ++slot) {
    if (records[slot] != 0) needed[static_cast<std::size_t>(records[slot] - 1) / block_records] = true;
  }

  const std::size_t window = pool != nullptr ? pool->size() + 2 : 1;
  PendingListing pending(pool);
  std::vector<ReadBlock> spare;
  // Every file of the chunk in a block whose read failed fails with its error at its turn.
  const auto fail_block = [&](const ListingBlock& block, const DosError& read_error) {
    const auto error = static_cast<std::uint32_t>(chunk.read_errors.size());
    chunk.read_errors.push_back(read_error);
    for (std::uint64_t number = block.first_record;
         number < block.first_record + block_records && number < slot_of.size(); ++number) {
      const std::uint32_t slot = slot_of[number];
      if (slot == kNotListed || slot < chunk.begin || slot >= chunk.end) continue;
      chunk.states[slot - chunk.begin] = SlotState::kFailed;
      chunk.exceptions.push_back({static_cast<std::uint32_t>(slot - chunk.begin), error});
    }
  };
  const bool read_on_workers = pool != nullptr && catalogue.ReadsAtOffsets();
  const auto take_up = [&]() {
    const std::shared_ptr<ListingBlock> block = std::move(pending.blocks.front());
    pending.blocks.pop_front();
    if (pool != nullptr) pool->Wait(*block);
    if (block->read_error) fail_block(*block, *block->read_error);
    for (auto& [slot, bytes] : block->changed) {
      chunk.exceptions.push_back({slot, static_cast<std::uint32_t>(chunk.changed.size())});
      chunk.changed.push_back(bytes);
    }
    spare.push_back(std::move(block->bytes));
  };
  for (std::size_t index = 0; index < needed.size(); ++index) {
    if (!needed[index]) continue;
    if (pending.blocks.size() >= window) take_up();
    auto block = std::make_shared<ListingBlock>();
    block->chunk = &chunk;
    block->slot_of = &slot_of;
    block->first_record = static_cast<std::uint64_t>(index) * block_records + 1;
    if (!spare.empty()) {
      block->bytes = std::move(spare.back());
      spare.pop_back();
    }
    if (read_on_workers) {
      block->file = &catalogue;
      block->size = block_records * kFileRecordSize;
      pool->Submit(block);
      pending.blocks.push_back(std::move(block));
      continue;
    }
    const std::span<std::byte> into = block->bytes.Sized(block_records * kFileRecordSize);
    const Status seek = catalogue.Seek((block->first_record - 1) * kFileRecordSize);
    const Result<std::size_t> got = seek.ok() ? catalogue.Read(into) : Result<std::size_t>(seek.error());
    if (!got.ok()) {
      fail_block(*block, got.error());
      spare.push_back(std::move(block->bytes));
      continue;
    }
    block->whole = got.value() / kFileRecordSize;
    if (pool == nullptr) {
      block->Run();
    } else {
      pool->Submit(block);
    }
    pending.blocks.push_back(std::move(block));
    if (pool == nullptr) take_up();
  }
  while (!pending.blocks.empty()) take_up();
  std::sort(chunk.exceptions.begin(), chunk.exceptions.end(),
            [](const ListingChunk::Exception& a, const ListingChunk::Exception& b) { return a.slot < b.slot; });
}

}  // namespace

Status WriteFileList(BulletinWriter& bulletin, std::vector<SortItem> list, const AreaNameTable& area_names,
                     File& catalogue, std::string_view system_name, Console& console,
                     const ListingOptions& options) {
  const std::size_t total = list.size();
  // The list's records and line lengths; the items themselves are let go.
  std::vector<std::uint32_t> records(total);
  std::vector<std::uint8_t> line_lengths(total);
  std::uint32_t last_record = 0;
  for (std::size_t slot = 0; slot < total; ++slot) {
    records[slot] = list[slot].record;
    line_lengths[slot] = list[slot].line_length;
    last_record = std::max(last_record, list[slot].record);
  }
  std::vector<SortItem>().swap(list);
  // The slot of each listed record; the reading pass takes a record once.
  std::vector<std::uint32_t> slot_of(total > 0 ? std::size_t{last_record} + 1 : 0, kNotListed);
  for (std::size_t slot = 0; slot < total; ++slot) {
    if (records[slot] == 0) continue;  // not a file: error 100 at its turn
    if (slot_of[records[slot]] != kNotListed) PreconditionFailed("a file record listed twice");
    slot_of[records[slot]] = static_cast<std::uint32_t>(slot);
  }

  FileListWalk walk(bulletin, area_names, console, total);
  ListingChunk chunk;
  const std::size_t budget = std::clamp<std::size_t>(options.line_budget, 1, std::uint32_t{0xFFFFFFFF} >> 1);
  while (chunk.end < total) {
    chunk.begin = chunk.end;
    std::size_t bytes = 0;
    chunk.end = chunk.begin;
    while (chunk.end < total && (chunk.end == chunk.begin || bytes + line_lengths[chunk.end] <= budget)) {
      bytes += line_lengths[chunk.end++];
    }
    const std::size_t count = chunk.end - chunk.begin;
    chunk.offsets.resize(count + 1);
    chunk.offsets[0] = 0;
    for (std::size_t i = 0; i < count; ++i) chunk.offsets[i + 1] = chunk.offsets[i] + line_lengths[chunk.begin + i];
    chunk.lines.reset(new char[bytes]);
    chunk.totals.assign(count, ListedTotals{});
    chunk.states.assign(count, SlotState::kMissing);
    chunk.exceptions.clear();
    chunk.changed.clear();
    chunk.read_errors.clear();
    ReadChunk(chunk, records, slot_of, catalogue, options);
    QX_TRY(walk.Walk(chunk, records, catalogue));
  }
  return walk.Finish(system_name);
}

}  // namespace quorix
