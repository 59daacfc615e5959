/*
 * Writes the file list bulletin: titles, then for each area a header, its file lines and its
 * totals, then the grand totals. WriteFileList cuts the ordered list into chunks whose lines
 * ChunkReading prepares, and FileListWalk writes each chunk in list order. The walk keeps the open
 * area, its totals and the bar's position from one chunk to the next, so chunk borders leave no
 * trace in the output. WriteListHeader must come first, and WriteGrandTotals last, because it
 * closes the bulletin. A failing step returns before that close.
 */
#include "catalogue/file_list_bulletin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/catalogue_format.h"
#include "catalogue/file_list_chunks.h"
#include "catalogue/progress_bar.h"
#include "text/fixed_string.h"
#include "text/precondition.h"
#include "text/number_format.h"
#include "text/text.h"

namespace quorix {

namespace {

// This limit is tighter than the 255 characters the run allows, so it decides the path the
// bulletin is created with.
constexpr std::size_t kListPathCapacity = 67;
constexpr std::string_view kWritingLabel = "Writing";
constexpr int kWritingRow = 2;
constexpr int kBarCells = 20;

}  // namespace

// Each file's size is converted before it is added, so the total is a sum of per-file kilobytes
// and not a conversion of the summed bytes.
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

// The bulletin is returned open, with only the titles in it; the caller goes on writing to it and
// has to close it.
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

// The length without CR LF, which must agree with what PutFileLine writes. The name takes at least
// 13 places and the 2 stands for the K and the blank: an 8-character name, a 5-character size
// field and a 20-character description give 13 + 5 + 2 + 20 = 40.
std::size_t FileLineSize(const ListedFile& file) {
  return std::max<std::size_t>(file.name.size(), 13) + SizeFieldLength(file.size) + 2 + file.description.size();
}

// Writes the line with its CR LF and returns the position after it. There is no bounds check, so
// the caller provides FileLineSize + 2 bytes.
char* PutFileLine(char* out, const ListedFile& file) {
  std::memcpy(out, file.name.data(), file.name.size());
  out += file.name.size();
  // Pads to the 13 columns of the name; a name of 12 characters still gets one blank before the
  // size.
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

// Appends after whatever the string already holds. The two extra bytes give PutFileLine room for
// its CR LF and are then cut off again.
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
  // The rule is 13 + 1 + 5 + 1 + 59 = 79 characters wide, and its last group starts at offset 20.
  // A file line with a 5-character size field starts its description there too: 13 + 5 + 2.
  static const std::string rule = std::string(13, '-') + " " + std::string(5, '-') + " " + std::string(59, '-');
  return bulletin.Line(rule);
}

// Called when the next area begins and once more at the end of the list; the form feed closes the
// area's section.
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
  // A meg is 1000 kilobytes here, not 1024, so 2500 kilobytes are shown as 2.50.
  QX_TRY(bulletin.Line(megs_label + FormatFixed(totals.kilobytes / 1000, 7, 2)));
  return bulletin.Line("\f");
}

// Ends the list and closes the bulletin, so nothing can follow it. The result of the close is
// returned, which makes a failing close a failure of the whole listing.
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

using namespace file_list;

// The "Writing" bar's value after `written` of `total` files.
int WritingValue(std::size_t written, std::size_t total) {
  // The total must not be 0. The share runs from 0 to 1, so the value runs from 0 to 20; 3 of 100
  // files give 0.6, which rounds to 1.
  const double share = static_cast<double>(written) / static_cast<double>(total);
  return static_cast<int>(RoundHalfAway(share * kBarCells));
}

// The first count of files written after `written` whose bar value differs
// from its value; `total` + 1 when none does.
std::size_t NextWritingChange(std::size_t written, std::size_t total) {
  // The value can't fall as the count grows, so a binary search finds the change. For 1 of 100
  // files the value is 0; 2 files still give 0 and 3 give 1, so the answer is 3. The upper bound,
  // total + 1, is not itself tested and stays as the result when no later count differs.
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

// Turns prepared chunks into the bulletin's text. Walk is called once for each chunk, in list
// order, and Finish once after the last. What must outlast a chunk is kept in members; positions
// inside a chunk are local to Walk.
class FileListWalk {
 public:
  FileListWalk(BulletinWriter& bulletin, const AreaNameTable& area_names, Console& console, std::size_t total,
               RunRecord::FileTotals* record)
      : bulletin_(bulletin), area_names_(area_names), marks_(console, kWritingLabel, kWritingRow), total_(total),
        record_(record) {}

  // Writes the chunk's files in list order.
  Status Walk(const ListingChunk& chunk, std::span<const SortItem> list, File& catalogue) {
    // Lines that follow each other in the chunk's buffer are held back and written in one call. A
    // run is broken only by an area change, a changed record or the end of the chunk.
    std::size_t run_start = 0;  // first slot of the lines not yet written
    std::size_t next_exception = 0;
    const std::size_t count = chunk.end - chunk.begin;
    // Writes the lines from run_start up to, but not including, slot end. An empty run is skipped,
    // as when a changed record directly follows an area change. It doesn't move run_start; the
    // caller does that.
    const auto flush = [&](std::size_t end) -> Status {
      if (end <= run_start) return Status::Ok();
      return bulletin_.Write(std::string_view(chunk.lines.get() + chunk.offsets[run_start],
                                              chunk.offsets[end] - chunk.offsets[run_start]));
    };
    for (std::size_t local = 0; local < count; ++local) {
      ++written_;
      const SlotState state = chunk.states[local];
      // Failures are taken up in list order, so the one reported belongs to the earliest failing
      // slot, even if later slots failed too.
      if (state == SlotState::kMissing) return RecordReadError(catalogue, list[chunk.begin + local].record);
      const ChunkException* exception = nullptr;
      // The exceptions are expected in slot order, with an entry for each slot that is neither
      // placed nor missing. The position therefore only moves forward, and the search would run
      // past the list if an entry were absent. The state decides whether its index points into
      // read_errors or into changed.
      if (state != SlotState::kPlaced) {
        while (chunk.exceptions[next_exception].slot < local) ++next_exception;
        exception = &chunk.exceptions[next_exception];
        if (state == SlotState::kFailed) return chunk.read_errors[exception->index];
      }
      // Comparing counts saves computing the bar value for each file. With 100 files the marks
      // fall at counts 1, 3, 8 and so on, with the values 0, 1 and 2.
      if (written_ == next_change_) {
        QX_TRY(marks_.Mark(WritingValue(written_, total_)));
        next_change_ = NextWritingChange(written_, total_);
      }
      const ListedFileFigures& file = chunk.totals[local];
      // The area is compared with a member, so an area that continues in the next chunk gets no
      // second header.
      if (file.area != current_area_) {
        // The old area's pending lines have to go out before its totals and the new header, or
        // they would appear under the wrong area.
        QX_TRY(flush(local));
        run_start = local;
        if (area_open_) {
          // Totals are written, recorded and added to the system's before they are reset;
          // RecordArea also needs current_area_ to name the old area still.
          QX_TRY(WriteAreaTotals(bulletin_, current_area_, area_));
          RecordArea();
          system_.Combine(area_);
          area_ = FileTotals{};
        }
        QX_TRY(WriteAreaHeader(bulletin_, file.area, area_names_.Name(file.area)));
        current_area_ = file.area;
        area_open_ = true;
      }
      // The line in the chunk's buffer isn't used for this slot. The lines before it are written,
      // a new line is made from the record in changed, and the next run starts one slot further
      // on.
      if (state == SlotState::kChanged) {
        QX_TRY(flush(local));
        run_start = local + 1;
        line_.clear();
        AppendFileLine(line_, ParseListedFile(chunk.changed[exception->index]));
        QX_TRY(bulletin_.Line(line_));
      }
      // Added only after the area check, so that the first file of an area counts towards the new
      // totals.
      area_.Add(file.size, file.downloads);
    }
    // Nothing may stay pending here, because the chunk's buffer is reused for a later part of the
    // list.
    return flush(count);
  }

  // The last area's totals, then the system's; closes the bulletin.
  Status Finish(std::string_view system_name) {
    // Written even when nothing was listed: it then names area 0 with zero totals.
    QX_TRY(WriteAreaTotals(bulletin_, current_area_, area_));
    // With an empty list no area was opened, so the record gets no area entry although the
    // bulletin shows zero totals.
    if (area_open_) RecordArea();
    // Walk adds an area only when the next one begins, so the last area is still missing from the
    // system totals until this line.
    system_.Combine(area_);
    if (record_ != nullptr) {
      record_->files = system_.files;
      record_->kilobytes = std::llround(system_.kilobytes);
      record_->downloads = system_.downloads;
    }
    return WriteGrandTotals(bulletin_, system_name, system_);
  }

 private:
  using ChunkException = ListingChunk::Exception;

  // The open area's totals into the run's record.
  void RecordArea() {
    if (record_ == nullptr) return;
    record_->areas.push_back({current_area_, std::string(area_names_.Name(current_area_)), area_.files,
                              std::llround(area_.kilobytes), area_.downloads});
  }

  BulletinWriter& bulletin_;
  const AreaNameTable& area_names_;
  ProgressMarks marks_;
  const std::size_t total_;
  std::size_t written_ = 0;
  // Starting at 1 makes the first file mark the bar, even when its value is still 0.
  std::size_t next_change_ = 1;
  FileTotals area_;
  FileTotals system_;
  // Stays 0 until the first header; selected areas start at 1, so the first file of a list opens
  // its area.
  unsigned current_area_ = 0;
  bool area_open_ = false;
  std::string line_;
  // Null when no run record is kept.
  RunRecord::FileTotals* record_;
};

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
  // The parts' results are merged by maximum and sum, so the outcome doesn't depend on how the
  // list was divided.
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
  // Sized by the highest record number, not by the length of the list: records 5, 90 and 12 need
  // 91 entries.
  const auto slots = MakeLargeArray<std::uint32_t>(slot_count);
  const std::span<std::uint32_t> slot_of(slots.get(), slot_count);
  if (MapSlots(options.workers, list, slot_of)) PreconditionFailed("a file record listed twice");

  FileListWalk walk(bulletin, area_names, console, total, options.record);
  // Declared before the reading, so the chunks are destroyed after it. This matters when Walk
  // fails while the other chunk has already been started.
  std::array<ListingChunk, 2> chunks;
  ChunkReading reading(catalogue, slot_of, options);
  // A budget of 0 becomes 1, and the upper limit is 2147483647.
  std::size_t budget = std::clamp<std::size_t>(options.line_budget, 1, std::uint32_t{0xFFFFFFFF} >> 1);
  if (reading.Overlaps()) {
    // Two chunks are held at a time, the one written and the one read; a
    // few chunks let the reading run beside the writing most of the pass.
    budget = std::min(std::max<std::size_t>(budget / 2, 1),
                      std::max<std::size_t>(static_cast<std::size_t>(sizes.line_bytes / kOverlappedChunks), kLeastChunk));
  }
  // Without items there is no chunk to start and no bar value to compute; only the totals are
  // written.
  if (total == 0) return walk.Finish(system_name);
  // Begins a chunk at the given slot and lets the budget decide where it ends. The chunk must not
  // be one that is still being written.
  const auto start = [&](ListingChunk& chunk, std::size_t begin) {
    chunk.Reset(begin, ChunkEnd(list, begin, budget), list);
    reading.Start(chunk, list);
  };
  std::size_t current = 0;
  start(chunks[current], 0);
  while (true) {
    ListingChunk& chunk = chunks[current];
    // The started chunk has to be complete before it is walked, and before the reading is given
    // the next one.
    reading.Finish();
    const bool more = chunk.end < total;
    if (more && reading.Overlaps()) {
      // The next chunk is read while this one is written: its first block
      // taken up sets the workers going, and they need no other take-up
      // before the chunk's end.
      start(chunks[1 - current], chunk.end);
      reading.TakeUpOne();
    }
    // The catalogue is passed only for the error of a missing record; the walk itself reads
    // nothing from it.
    QX_TRY(walk.Walk(chunk, list, catalogue));
    if (!more) break;
    // Without overlap the next chunk is started only after this one is written. Either way each
    // round but the last starts exactly one chunk, beginning where this one ends, so no slot is
    // skipped or listed twice.
    if (!reading.Overlaps()) start(chunks[1 - current], chunk.end);
    current = 1 - current;
  }
  return walk.Finish(system_name);
}

}  // namespace quorix
