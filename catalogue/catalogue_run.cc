#include "catalogue/catalogue_run.h"

#include <algorithm>
#include <memory>
#include <span>

#include "catalogue/area_names.h"
#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_records.h"
#include "catalogue/file_list_bulletin.h"
#include "catalogue/progress_bar.h"
#include "catalogue/top_files_bulletin.h"
#include "catalogue/top_table.h"
#include "common/buffered_reader.h"
#include "common/byte_reader.h"
#include "common/fixed_string.h"
#include "common/host_files.h"
#include "common/number_format.h"

namespace quorix {

namespace {

constexpr std::string_view kReadingLabel = "Reading";
constexpr std::string_view kWritingLabel = "Writing";
constexpr int kReadingRow = 1;
constexpr int kWritingRow = 2;
constexpr int kBarCells = 20;
constexpr std::uint64_t kListReserveLimit = 1 << 22;

// Only the value 1 selects an area; areas 0 and above 999 have no switch.
bool AreaSelected(const AreaSwitchBlock& switches, unsigned area) {
  return area >= 1 && area <= switches.size() && switches[area - 1] == 1;
}

std::string DateLine(const CalendarDate& today) {
  return "This Listing Created On: " + FormatInt(today.month) + "/" + FormatInt(today.day) + "/" +
         FormatInt(today.year);
}

struct ReadingResult {
  CatalogueList list;
  TopTable top{};
  std::uint64_t outside_areas = 0;  // file records naming an area without a switch (0, above 999)
};

// The file areas that hold at least one entry of the ordered list.
std::uint64_t AreasListed(std::span<const CatalogueEntry> ordered) {
  std::uint64_t areas = 0;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    if (i == 0 || ordered[i].key.view().substr(0, 3) != ordered[i - 1].key.view().substr(0, 3)) ++areas;
  }
  return areas;
}

// Reads "allfiles.dat" one record at a time, in large blocks, each record
// read in place in the block.
class CatalogueReader {
 public:
  explicit CatalogueReader(File& file) : file_(file), reader_(file) {}

  // Reads the next record; the file ending inside it is error 100.
  Status Next() {
    QX_ASSIGN_OR_RETURN(record_, reader_.Ahead(kFileRecordSize));
    if (record_.size() != kFileRecordSize) return RecordReadError(file_, position_ + 1);
    reader_.Consume(kFileRecordSize);
    ++position_;
    return Status::Ok();
  }
  // The fields of the last record read, until the next is read.
  ByteReader fields() const { return ByteReader(record_); }
  // Records read so far: the record number of the last one.
  std::uint64_t position() const { return position_; }

 private:
  File& file_;
  BufferedReader reader_;
  std::span<const std::byte> record_;
  std::uint64_t position_ = 0;
};

// The reading pass, after record 0: takes the files of the selected areas
// into the list (and the TopTable) and marks the "Reading" bar.
Status ReadCatalogue(CatalogueReader& reader, std::uint64_t record_total,
                     const AreaSwitchBlock& switches, bool top_files, Console& console,
                     ReadingResult& result) {
  ProgressMarks marks(console, kReadingLabel, kReadingRow);
  std::uint64_t pass_count = 0;
  int bar_value = 0;
  while (reader.position() < record_total) {
    ++pass_count;
    do {
      QX_TRY(reader.Next());
    } while (reader.fields().U32(file_offset::kLeadingField) != 0 &&
             reader.position() < record_total);

    // The value computed for an earlier record: the last one's is never marked.
    QX_TRY(marks.Mark(bar_value));
    const ByteReader fields = reader.fields();
    const unsigned area = fields.U16(file_offset::kArea);
    if (!AreaSelected(switches, area)) {
      if ((area == 0 || area > kAreaCount) && fields.U32(file_offset::kLeadingField) == 0) ++result.outside_areas;
      continue;
    }
    bar_value = static_cast<int>(RoundHalfAway(static_cast<double>(pass_count * kBarCells) /
                                               static_cast<double>(record_total)));
    // Only the end of the file stops the search at a record not to be taken.
    if (fields.U32(file_offset::kLeadingField) != 0) continue;

    const auto number = static_cast<std::uint32_t>(reader.position());
    result.list.Add(SortKey(area, fields.PString(file_offset::kName, kFileNameCapacity)), number);
    if (top_files) TopInsert(result.top, number, fields.U16(file_offset::kDownloads));
  }
  return Status::Ok();
}

// Everything after the file list's title lines, from opening "allfiles.dat"
// to the top files bulletin. The cursor is off from after record 0 to the end.
Status ProcessCatalogue(ReportServices& services, BulletinWriter& list_bulletin,
                        const std::string& files_path, const std::string& top_path, bool top_files,
                        const AreaSwitchBlock& switches, const AreaNameTable& area_names,
                        const std::string& system_name) {
  Console& console = services.console;
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> catalogue, services.files.OpenHostFile(files_path));
  QX_ASSIGN_OR_RETURN(const std::uint64_t size, catalogue->Size());
  const std::uint64_t record_total = size / kFileRecordSize;  // whole records only

  if (const std::uint64_t rest = size % kFileRecordSize; rest != 0) {
    services.report.Warn(files_path + ": the last " + std::to_string(rest) + (rest == 1 ? " byte is" : " bytes are") +
                         " not a whole file record and " + (rest == 1 ? "is" : "are") + " skipped");
  }

  ReadingResult reading;
  // At most every record is taken (up to a bound on what is set aside ahead).
  reading.list.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(record_total, kListReserveLimit)));
  CatalogueReader reader(*catalogue);
  QX_TRY(reader.Next());  // record 0 is not a file; a file without it fails here

  QX_ASSIGN_OR_RETURN(const CursorShape cursor, console.HideCursor());
  auto passes = [&]() -> Status {
    QX_TRY(ReadCatalogue(reader, record_total, switches, top_files, console, reading));
    if (reading.outside_areas > 0) {
      services.report.Warn(files_path + ": " + std::to_string(reading.outside_areas) +
                           (reading.outside_areas == 1 ? " file record names" : " file records name") +
                           " an area outside 1 to 999 and " + (reading.outside_areas == 1 ? "is" : "are") +
                           " skipped");
    }
    QX_TRY(DrawProgressLabel(console, kWritingRow, kBarCells, kWritingLabel));
    const std::span<const CatalogueEntry> ordered = reading.list.Ordered();
    services.report.Add(Tally::kFilesListed, ordered.size());
    services.report.Add(Tally::kAreasListed, AreasListed(ordered));
    QX_TRY(WriteFileList(list_bulletin, ordered, area_names, *catalogue, system_name, console));
    services.report.BulletinWritten(list_bulletin.name(), list_bulletin.size());
    if (top_files) {
      QX_ASSIGN_OR_RETURN(const std::uint64_t bytes,
                          WriteTopFiles(services.files, top_path, system_name, reading.top, *catalogue));
      services.report.BulletinWritten(CutTo(top_path, kPathCapacity), bytes);
    }
    return Status::Ok();
  };
  Status status = passes();
  if (!status.ok()) {
    (void)console.RestoreCursor(cursor);  // the first failure is the one reported
    return status;
  }
  QX_TRY(console.RestoreCursor(cursor));
  return catalogue->Close();
}

}  // namespace

Status RunFileCatalogue(ReportServices services, FileCatalogueRequest request) {
  const std::string home_dir = CutTo(request.home_dir, kCataloguePathCapacity);
  const std::string files_path = CutTo(request.files_path, kCataloguePathCapacity);
  const std::string list_path = CutTo(request.list_path, kCataloguePathCapacity);
  const std::string system_name = CutTo(request.system_name, kCatalogueSystemNameCapacity);
  const std::string sysop_name = CutTo(request.sysop_name, kSysopFullNameCapacity);

  // The host files themselves are opened read-only whatever the mode says.
  ScopedOpenMode run_mode(services.files, open_mode::kReadWriteDenyNone);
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
