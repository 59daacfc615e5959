// The file list bulletin: plain text without display codes. Title lines, then
// per area a heading block, one line per file and a totals block ending in a
// form feed line, then the system's totals and the closing block.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/area_names.h"
#include "catalogue/catalogue_list.h"
#include "catalogue/file_record.h"
#include "files/bulletin_writer.h"
#include "files/file_system.h"
#include "text/status.h"
#include "work/workers.h"
#include "screen/console.h"
#include "screen/run_record.h"

namespace quorix {

// The closing block's credit sentence and author lines (the file list's own
// closing, in place of the credit line of the other bulletins).
inline constexpr std::string_view kListCreditSentence = "File list bulletin generator, brought to you";
inline constexpr std::string_view kListFirstAuthor = "Quorix Team";
inline constexpr std::string_view kListSecondAuthor = "Quorix Developers";

// The totals of an area's listed files, and of the system's: a fold of
// Add over the area's files, and of Combine over the areas (the system's
// kilobytes are the sum of the areas' sums). Download counts are added
// unsigned; 64 bits keep the sums exact for any number of files.
struct FileTotals {
  std::int64_t downloads = 0;
  std::int64_t files = 0;
  double kilobytes = 0;  // unrounded; megabytes are kilobytes / 1000

  void Add(std::int32_t size, std::uint16_t file_downloads);
  void Combine(const FileTotals& area);
};

// Creates the bulletin (replacing an existing file) and writes the three
// centred title lines; the bulletin stays open for WriteFileList.
Result<BulletinWriter> WriteListHeader(FileSystem& files, std::string_view list_path,
                                       std::string_view system_name, std::string_view sysop_line,
                                       std::string_view date_line);

// The line of one file, in the one form the list writes it: name in 13
// columns, size in kilobytes, "K ", description. FileLineSize is its length
// without CR LF; PutFileLine writes it at `out` with CR LF (its length + 2
// bytes) and gives its end; AppendFileLine appends it without CR LF.
std::size_t FileLineSize(const ListedFile& file);
char* PutFileLine(char* out, const ListedFile& file);
void AppendFileLine(std::string& line, const ListedFile& file);

Status WriteAreaHeader(BulletinWriter& bulletin, unsigned area, std::string_view area_name);
Status WriteAreaTotals(BulletinWriter& bulletin, unsigned area, const FileTotals& totals);
// Writes the system totals and the closing block, and closes the bulletin.
Status WriteGrandTotals(BulletinWriter& bulletin, std::string_view system_name,
                        const FileTotals& totals);

struct ListingOptions {
  Workers workers{};  // none: everything runs inline
  // Records per read.
  std::size_t block_records = WorkTuning{}.block_records;
  // The file lines held at a time: the list is taken in chunks whose lines
  // fit (a chunk holds at least one file), each chunk a forward pass over
  // the file.
  std::size_t line_budget = std::size_t{64} << 20;
  // With a record, each listed area's totals and the system's are put in it.
  RunRecord::FileTotals* record = nullptr;
};

// The listing pass: re-reads the listed files' records by number from the
// open "allfiles.dat", in the order of `list` (whose line lengths say where
// each file's line goes), writes the area sections and the grand totals,
// marks the "Writing" bar on row 2 of the scan window, and closes the
// bulletin. The records are read forward in blocks and their lines made
// (by the pool's workers when there is a pool) at their places in list
// order. A record whose line comes out longer or shorter than its list item
// says (the file changed since the reading pass) is written at its turn all
// the same; a record that could not be read fails at its turn, with the
// read's error or error 100 naming it, after the lines before it.
Status WriteFileList(BulletinWriter& bulletin, std::span<const SortItem> list, const AreaNameTable& area_names,
                     File& catalogue, std::string_view system_name, Console& console,
                     const ListingOptions& options = {});

}  // namespace quorix
