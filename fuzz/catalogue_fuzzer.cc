// The file catalogue: the reading and listing passes of the catalogue run on
// area and file record images, the run shared out among workers in small
// blocks and chunks checked against the run made in turn with the defaults.
//
// Input: a selector (1 byte: bit 0 the top files bulletin, bit 1 only odd
// areas selected, bits 2-4 the records per read, bits 5-6 the lines held at a
// time, bit 7 the run shared out too: it costs more than the run in turn, so
// only the inputs that ask for it pay for it), the length of the area image
// (2 bytes), the area image ("filearea.dat"), then the file records
// ("allfiles.dat").
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/catalogue_records.h"
#include "catalogue/catalogue_run.h"
#include "catalogue/file_record.h"
#include "records/byte_reader.h"
#include "files/clock.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/run_files.h"
#include "work/task_pool.h"
#include "work/workers.h"
#include "screen/console.h"

namespace {

using namespace quorix;

constexpr std::string_view kAreasPath = "BBS\\FILEAREA.DAT";
constexpr std::string_view kFilesPath = "BBS\\FILES\\ALLFILES.DAT";
constexpr std::string_view kListPath = "OUT\\FILES.TXT";
constexpr std::string_view kTopPath = "OUT\\TOPFILES.BBS";

struct CatalogueOutcome {
  Status status;
  std::optional<std::string> list;
  std::optional<std::string> top;
};

using fuzzing::RunFile;
using fuzzing::SamePath;

// The run's files and no others: the two images, and the two bulletins as
// they are when closed. Made once for the process; each run starts it anew.
class RunFiles final : public FileSystem {
 public:
  void Start(std::string_view areas, std::string_view catalogue) {
    areas_ = areas;
    catalogue_ = catalogue;
    list_.reset();
    top_.reset();
    set_record_open_mode(open_mode::kReadOnlyDenyNone);
  }
  std::optional<std::string>& list() { return list_; }
  std::optional<std::string>& top() { return top_; }

  Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access access) override {
    std::string_view image;
    if (SamePath(dos_path, kAreasPath)) {
      image = areas_;
    } else if (SamePath(dos_path, kFilesPath)) {
      image = catalogue_;
    } else {
      return MakeDosError(kFileNotFound, "opening", std::string(dos_path));
    }
    if (access != Access::kRead) return MakeDosError(kAccessDenied, "opening", std::string(dos_path));
    return std::unique_ptr<File>(std::make_unique<RunFile>(dos_path, image));
  }
  Result<std::unique_ptr<File>> Create(std::string_view dos_path) override { return CreateWhole(dos_path); }
  Result<std::unique_ptr<File>> CreateWhole(std::string_view dos_path) override {
    std::optional<std::string>* made = SamePath(dos_path, kListPath) ? &list_
                                       : SamePath(dos_path, kTopPath) ? &top_
                                                                       : nullptr;
    if (made == nullptr) return MakeDosError(kAccessDenied, "creating", std::string(dos_path));
    return std::unique_ptr<File>(std::make_unique<RunFile>(dos_path, *made));
  }
  Result<std::optional<std::string>> Search(std::string_view) override { return std::optional<std::string>(); }
  Status Delete(std::string_view dos_path) override {
    return MakeDosError(kAccessDenied, "deleting", std::string(dos_path));
  }

 private:
  std::string_view areas_;
  std::string_view catalogue_;
  std::optional<std::string> list_;
  std::optional<std::string> top_;
};

CatalogueOutcome RunCatalogue(std::span<const std::uint8_t> areas, std::span<const std::uint8_t> catalogue,
                              bool top_files, bool odd_areas_only, WorkTuning tuning) {
  static RunFiles files;
  files.Start(fuzzing::AsText(areas), fuzzing::AsText(catalogue));
  // Every area selected, or only the odd ones: made once, not for every input.
  static const auto switches_for = [](bool odd_only) {
    AreaSwitchBlock switches{};
    for (std::size_t i = 0; i < switches.size(); ++i) switches[i] = odd_only && i % 2 == 1 ? 2 : 1;
    return switches;
  };
  static const AreaSwitchBlock every_area = switches_for(false);
  static const AreaSwitchBlock odd_areas = switches_for(true);
  const AreaSwitchBlock& switches = odd_areas_only ? odd_areas : every_area;

  Console console;
  FixedClock clock(0, CalendarDate{1996, 3, 6});
  // One pool for the whole fuzzing process, as a run keeps one for the
  // whole run: threads started for every input cost more than the input.
  static TaskPool pool(3);
  const Workers workers = tuning.workers > 0 ? Workers(pool, tuning) : Workers(tuning);
  Status status = RunFileCatalogue(ReportServices{files, console, clock, SilentRunReport(), workers},
                                   FileCatalogueRequest{.home_dir = "BBS\\",
                                                        .files_path = std::string(kFilesPath),
                                                        .list_path = std::string(kListPath),
                                                        .top_path = std::string(kTopPath),
                                                        .top_files = top_files,
                                                        .area_switches = switches,
                                                        .system_name = "Fuzz BBS",
                                                        .sysop_name = "Sysop"});
  return CatalogueOutcome{std::move(status), std::move(files.list()), std::move(files.top())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzing::AwaitWorkersFrees await_frees;
  fuzzing::InputSlicer input(data, size);
  const std::uint8_t selector = input.U8();
  const bool top_files = (selector & 1) != 0;
  const bool odd_areas_only = (selector & 2) != 0;
  const std::size_t block_records = 1 + ((selector >> 2) & 7);
  const std::size_t line_budget = std::size_t{64} << (2 * ((selector >> 5) & 3));
  const bool shared_too = (selector & 0x80) != 0;
  const auto areas = input.Take(input.U16());
  const auto catalogue = input.Rest();

  const CatalogueOutcome in_turn = RunCatalogue(areas, catalogue, top_files, odd_areas_only, {.workers = 0});
  // Only a catalogue without its record 0 fails.
  FUZZ_CHECK(in_turn.status.ok() == (catalogue.size() >= kFileRecordSize));
  if (!in_turn.status.ok()) FUZZ_CHECK(in_turn.status.error().code == kReadBeyondEnd);
  // A bulletin takes its path only when complete: a failed run leaves none.
  FUZZ_CHECK(in_turn.list.has_value() == in_turn.status.ok());
  FUZZ_CHECK(in_turn.top.has_value() == (top_files && in_turn.status.ok()));

  if (!shared_too) return 0;
  // Shared out among workers in small pieces, the run writes the same bytes.
  const CatalogueOutcome shared =
      RunCatalogue(areas, catalogue, top_files, odd_areas_only,
                   {.workers = 3, .block_records = block_records, .line_budget = line_budget});
  FUZZ_CHECK(shared.status.ok() == in_turn.status.ok());
  FUZZ_CHECK(shared.list == in_turn.list && shared.top == in_turn.top);
  return 0;
}
