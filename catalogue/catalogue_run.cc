/*
 * Runs the catalogue job from the area names to the finished bulletins. The area names and the
 * list's title lines come first; then one open catalogue file serves the reading pass, the listing
 * and the top files bulletin. The reading pass fills a CatalogueReading, whose pieces are ordered
 * into the list and whose top table becomes the second bulletin. Listing needs the ordered items,
 * so it can't start before the reading has ended. The first step that fails ends the run with its
 * status, and the cursor is restored on the way out if it was hidden.
 */
#include "catalogue/catalogue_run.h"

#include <algorithm>
#include <array>
#include <optional>
#include <memory>
#include <numeric>
#include <span>

#include "catalogue/area_names.h"
#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_reading.h"
#include "catalogue/catalogue_records.h"
#include "catalogue/file_list_bulletin.h"
#include "catalogue/progress_bar.h"
#include "catalogue/top_files_bulletin.h"
#include "catalogue/top_table.h"
#include "text/fixed_string.h"
#include "records/host_files.h"
#include "text/number_format.h"

namespace quorix {

namespace {

constexpr std::string_view kReadingLabel = "Reading";
constexpr std::string_view kWritingLabel = "Writing";
constexpr int kReadingRow = 1;
constexpr int kWritingRow = 2;
constexpr int kBarCells = 20;

std::string DateLine(const CalendarDate& today) {
  return "This Listing Created On: " + FormatInt(today.month) + "/" + FormatInt(today.day) + "/" +
         FormatInt(today.year);
}

// The file areas that hold at least one item of the ordered list: counted
// in parts, each item against the one before it.
std::uint64_t AreasListed(std::span<const SortItem> ordered, const Workers& workers) {
  // Parts may start in the middle of an area, so each part looks back at the last item of the part
  // before it. With areas 1, 1, 2 in one part and 2, 3 in the next, the parts find 2 and 1, and
  // the sum is 3. The items must already be ordered by area, or an area would count once for each
  // of its runs.
  const std::vector<std::uint64_t> found = ResultsOfParts<std::uint64_t>(
      workers, ordered.size(), std::size_t{1} << 16, [&](std::size_t first, std::size_t last) {
        std::uint64_t areas = 0;
        for (std::size_t i = first; i < last; ++i) {
          if (i == 0 || ordered[i].area_digits() != ordered[i - 1].area_digits()) ++areas;
        }
        return areas;
      });
  return std::accumulate(found.begin(), found.end(), std::uint64_t{0});
}

// Everything after the file list's title lines, from opening "allfiles.dat"
// to the top files bulletin. The cursor is off from after record 0 to the end.
Status ProcessCatalogue(ReportServices& services, BulletinWriter& list_bulletin,
                        const std::string& files_path, const std::string& top_path, bool top_files,
                        const AreaSwitchBlock& switches, const AreaNameTable& area_names,
                        const std::string& system_name) {
  const WorkTuning& tuning = services.workers.tuning();
  Console& console = services.console;
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> catalogue, services.files.OpenHostFile(files_path));
  QX_ASSIGN_OR_RETURN(const std::uint64_t size, catalogue->Size());
  // A file of 600 bytes gives 2 records (594 bytes) and a rest of 6, which is warned about but
  // does not stop the run.
  const std::uint64_t record_total = size / kFileRecordSize;  // whole records only

  if (const std::uint64_t rest = size % kFileRecordSize; rest != 0) {
    services.report.Warn(files_path + ": the last " + std::to_string(rest) + (rest == 1 ? " byte is" : " bytes are") +
                         " not a whole file record and " + (rest == 1 ? "is" : "are") + " skipped");
  }

  CatalogueReading reading;
  {
    // Record 0 is not a file; a file without it fails here.
    std::array<std::byte, kFileRecordSize> record0;
    // Besides checking the length, this read leaves the file positioned after record 0, where
    // ReadCatalogue expects it.
    QX_ASSIGN_OR_RETURN(const std::size_t got, catalogue->Read(record0));
    if (got != record0.size()) return RecordReadError(*catalogue, 1);
  }
  // With one core everything runs here; with more, the records are parsed
  // and the lines made by workers while this thread reads.
  const Workers& workers = services.workers;
  // The options hold only a pointer to the switches, so the caller's block has to stay alive
  // through the reading.
  const ReadingOptions reading_options{.record_total = record_total,
                                       .switches = &switches,
                                       .top_files = top_files,
                                       .block_records = tuning.block_records};

  // The shape returned here is what both exits below hand back to RestoreCursor.
  QX_ASSIGN_OR_RETURN(const CursorShape cursor, console.HideCursor());
  // The steps sit in a lambda so that an early return from any of them arrives at one place, where
  // the cursor is restored before the status goes on.
  auto passes = [&]() -> Status {
    QX_TRY(ReadCatalogue(*catalogue, reading_options, console, workers, reading));
    if (reading.outside_areas > 0) {
      services.report.Warn(files_path + ": " + std::to_string(reading.outside_areas) +
                           (reading.outside_areas == 1 ? " file record names" : " file records name") +
                           " an area outside 1 to 999 and " + (reading.outside_areas == 1 ? "is" : "are") +
                           " skipped");
    }
    QX_TRY(DrawProgressLabel(console, kWritingRow, kBarCells, kWritingLabel));
    // Both the area count and the listing below depend on this order: they detect a new area by
    // comparing neighbouring items.
    const ItemList items = OrderPieces(reading.pieces, reading.counts, workers);
    services.report.Add(Tally::kFilesListed, items.size());
    services.report.Add(Tally::kAreasListed, AreasListed(items.items(), workers));
    RunRecord* const record = services.record;
    // The record's file totals must exist before their address is passed to WriteFileList, which
    // fills them in as areas close.
    if (record != nullptr) record->files.emplace();
    QX_TRY(WriteFileList(list_bulletin, items.items(), area_names, *catalogue, system_name, console,
                         ListingOptions{.workers = workers,
                                        .block_records = tuning.block_records,
                                        .line_budget = tuning.line_budget,
                                        .record = record != nullptr ? &*record->files : nullptr}));
    services.report.BulletinWritten(list_bulletin.name(), list_bulletin.size());
    // The list bulletin is already closed at this point, and the ranking was made during the
    // reading pass, so only the ranked files are still needed from the catalogue.
    if (top_files) {
      std::vector<FileRecord> shown;
      QX_ASSIGN_OR_RETURN(const std::uint64_t bytes,
                          WriteTopFiles(services.files, top_path, system_name, reading.top, *catalogue,
                                        record != nullptr ? &shown : nullptr));
      services.report.BulletinWritten(CutTo(top_path, kPathCapacity), bytes);
      if (record != nullptr) {
        record->top_files.emplace();
        // The record's entries get their own string for the area name, looked up by the area
        // number in the file record.
        for (const FileRecord& file : shown) {
          record->top_files->push_back({file.name, std::string(area_names.Name(file.area)), file.downloads});
        }
      }
    }
    return Status::Ok();
  };
  Status status = passes();
  if (!status.ok()) {
    (void)console.RestoreCursor(cursor);  // the first failure is the one reported
    return status;
  }
  // On success a failure to restore the cursor, or to close the catalogue, becomes the result of
  // the run.
  QX_TRY(console.RestoreCursor(cursor));
  return catalogue->Close();
}

}  // namespace

// Cuts the request's texts to their capacities, reads the area names, writes the title lines and
// hands over to ProcessCatalogue. The top path is passed on uncut, and the switches are passed by
// reference to the request, which lives until this call returns.
Status RunFileCatalogue(ReportServices services, FileCatalogueRequest request) {
  const std::string home_dir = CutTo(request.home_dir, kCataloguePathCapacity);
  const std::string files_path = CutTo(request.files_path, kCataloguePathCapacity);
  const std::string list_path = CutTo(request.list_path, kCataloguePathCapacity);
  const std::string system_name = CutTo(request.system_name, kCatalogueSystemNameCapacity);
  const std::string sysop_name = CutTo(request.sysop_name, kSysopFullNameCapacity);

  // The host files themselves are opened read-only whatever the mode says.
  ScopedOpenMode run_mode(services.files, open_mode::kReadWriteDenyNone);
  // The directory and the file name are joined as they stand, so a directory without its final
  // separator would name a different file.
  QX_ASSIGN_OR_RETURN(const AreaNameTable area_names,
                      ReadAreaNames(services.files, home_dir + std::string(kFileAreasFileName)));
  QX_TRY(DrawProgressLabel(services.console, kReadingRow, kBarCells, kReadingLabel));

  QX_ASSIGN_OR_RETURN(BulletinWriter list_bulletin,
                      WriteListHeader(services.files, list_path, system_name,
                                      "SysOp: " + sysop_name, DateLine(services.clock.SystemDate())));
  // A failed run leaves the old file list in place: the writer discards its
  // lines when it goes out of scope unclosed.
  return ProcessCatalogue(services, list_bulletin, files_path, request.top_path, request.top_files,
                          request.area_switches, area_names, system_name);
}

}  // namespace quorix
