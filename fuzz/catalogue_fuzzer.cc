// The file catalogue: the reading and listing passes of the catalogue run on
// area and file record images, and the re-reading of listed records by number
// checked against reading each record alone.
//
// Input: a selector (1 byte: bit 0 the top files bulletin, bit 1 only odd
// areas selected, bits 2-4 the re-reading chunk size, bits 5-7 the records
// per re-reading block), the length of the
// area image (2 bytes), the area image ("filearea.dat"), then the file
// records ("allfiles.dat").
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_records.h"
#include "catalogue/catalogue_run.h"
#include "catalogue/file_record.h"
#include "common/byte_reader.h"
#include "common/clock.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/memory_file_system.h"
#include "screen/console.h"

namespace {

using namespace quorix;

constexpr std::string_view kFilesPath = "BBS\\FILES\\ALLFILES.DAT";

// Listed entries in any order, some naming no record (0, or past the end),
// re-read in chunks must give each entry the fields (or the failure) that
// reading its record alone gives.
void CheckListedRecords(testing::MemoryFileSystem& files, std::span<const std::uint8_t> catalogue,
                        std::size_t chunk_entries, std::size_t block_records) {
  const std::uint32_t records = static_cast<std::uint32_t>(catalogue.size() / kFileRecordSize);
  std::vector<CatalogueEntry> entries;
  // Record numbers come from the catalogue's own bytes, spread around the file's length.
  for (std::size_t i = 0; i + 1 < catalogue.size() && entries.size() < 64; i += 37) {
    const std::uint32_t number = catalogue[i] % (records + 3);
    entries.push_back(CatalogueEntry{SortKey(1, "X"), number});
  }
  std::unique_ptr<File> file = std::move(files.OpenHostFile(kFilesPath)).value();
  std::unique_ptr<File> single = std::move(files.OpenHostFile(kFilesPath)).value();
  ListedRecords listed(*file, entries, chunk_entries, block_records);
  for (const CatalogueEntry& entry : entries) {
    const Result<const ListedFile*> got = listed.Next();
    const Result<FileRecord> alone = ReadFileRecord(*single, entry.record);
    FUZZ_CHECK(got.ok() == alone.ok());
    FUZZ_CHECK(got.ok() == (entry.record >= 1 && entry.record <= records));
    if (!got.ok()) {
      FUZZ_CHECK(got.error().code == kReadBeyondEnd);
      continue;
    }
    const ListedFile& file_got = *got.value();
    const FileRecord& expected = alone.value();
    FUZZ_CHECK(file_got.size == expected.size && file_got.downloads == expected.downloads &&
               file_got.area == expected.area);
    FUZZ_CHECK(file_got.name == expected.name && file_got.description == expected.description);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::InputSlicer input(data, size);
  const std::uint8_t selector = input.U8();
  const bool top_files = (selector & 1) != 0;
  const bool odd_areas_only = (selector & 2) != 0;
  const std::size_t chunk_entries = 1 + ((selector >> 2) & 7);
  const std::size_t block_records = 1 + ((selector >> 5) & 7);
  const auto areas = input.Take(input.U16());
  const auto catalogue = input.Rest();

  testing::MemoryFileSystem files;
  files.AddFile("BBS\\FILEAREA.DAT", fuzzing::AsText(areas));
  files.AddFile(kFilesPath, fuzzing::AsText(catalogue));
  files.AddDirectory("OUT");
  AreaSwitchBlock switches{};
  for (std::size_t i = 0; i < switches.size(); ++i) switches[i] = odd_areas_only && i % 2 == 1 ? 2 : 1;

  Console console;
  FixedClock clock(0, CalendarDate{1996, 3, 6});
  const Status run = RunFileCatalogue(ReportServices{files, console, clock},
                                      FileCatalogueRequest{.home_dir = "BBS\\",
                                                           .files_path = std::string(kFilesPath),
                                                           .list_path = "OUT\\FILES.TXT",
                                                           .top_path = "OUT\\TOPFILES.BBS",
                                                           .top_files = top_files,
                                                           .area_switches = switches,
                                                           .system_name = "Fuzz BBS",
                                                           .sysop_name = "Sysop"});
  // Only a catalogue without its record 0 fails.
  FUZZ_CHECK(run.ok() == (catalogue.size() >= kFileRecordSize));
  if (!run.ok()) FUZZ_CHECK(run.error().code == kReadBeyondEnd);
  // A bulletin takes its path only when complete: a failed run leaves none.
  FUZZ_CHECK(files.Contents("OUT\\FILES.TXT").has_value() == run.ok());
  FUZZ_CHECK(files.Contents("OUT\\TOPFILES.BBS").has_value() == (top_files && run.ok()));

  CheckListedRecords(files, catalogue, chunk_entries, block_records);
  return 0;
}
