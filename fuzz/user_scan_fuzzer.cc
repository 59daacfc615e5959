// The user file scan: the four rankings filled from a user file image are
// checked against the counts of the users offered to them, then both ranking
// bulletins are written from them. The scan shared out among workers, with no
// back end seeing its window, must end as the scan in turn that draws every
// user: the same window, counts and rankings.
//
// Input: ExtensionCount (2 bytes), the number of places (1 byte, signed),
// the report switches (1 byte), the ExcludedUsers block (260 bytes), then the
// user file.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <type_traits>
#include <string>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "records/byte_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/run_files.h"
#include "tests/support/bytes_file.h"
#include "tests/support/quiet_backend.h"
#include "tests/support/test_workers.h"
#include "screen/console.h"
#include "screen/progress_window.h"
#include "users/ranking.h"
#include "users/callers_bulletin.h"
#include "users/transfers_bulletin.h"
#include "users/user_record.h"
#include "users/user_scan.h"

namespace {

using namespace quorix;

constexpr std::string_view kUserFilePath = "BBS\\USERS\\ALLUSERS.DAT";

using fuzzing::RunFile;
using fuzzing::SamePath;

// The scan's files and no others: the user file image, and the two
// bulletins kept as they are when closed. Made once for the process.
class ScanFiles final : public FileSystem {
 public:
  void Start(std::string_view user_file) { user_file_ = user_file; }
  // Lets the bulletins go, so the input ends holding nothing it made.
  void Finish() {
    for (auto& bulletin : bulletins_) bulletin.reset();
  }

  Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access access) override {
    if (!SamePath(dos_path, kUserFilePath)) return MakeDosError(kFileNotFound, "opening", std::string(dos_path));
    if (access != Access::kRead) return MakeDosError(kAccessDenied, "opening", std::string(dos_path));
    return std::unique_ptr<File>(std::make_unique<RunFile>(dos_path, user_file_));
  }
  Result<std::unique_ptr<File>> Create(std::string_view dos_path) override { return CreateWhole(dos_path); }
  Result<std::unique_ptr<File>> CreateWhole(std::string_view dos_path) override {
    for (std::size_t i = 0; i < kBulletinPaths.size(); ++i) {
      if (SamePath(dos_path, kBulletinPaths[i])) {
        return std::unique_ptr<File>(std::make_unique<RunFile>(dos_path, bulletins_[i]));
      }
    }
    return MakeDosError(kAccessDenied, "creating", std::string(dos_path));
  }
  Result<std::optional<std::string>> Search(std::string_view) override { return std::optional<std::string>(); }
  Status Delete(std::string_view dos_path) override {
    return MakeDosError(kAccessDenied, "deleting", std::string(dos_path));
  }

 private:
  static constexpr std::array<std::string_view, 2> kBulletinPaths = {"OUT\\TOPUPDN.BBS", "OUT\\TOPCALL.BBS"};
  std::string_view user_file_;
  std::array<std::optional<std::string>, 2> bulletins_;
};

// The counts of one counter over the users the scan offers, highest first,
// cut to the used places and filled up with zeros (empty places).
FUZZ_NOT_TRACED std::vector<std::uint16_t> ExpectedPlaces(std::span<const std::uint8_t> user_file,
                                                          std::uint16_t extension_count,
                                                          const ExcludedNames& excluded, std::size_t places,
                                                          std::size_t counter_index) {
  const std::size_t block = kUserRecordSize + kUserExtensionItemSize * extension_count;
  std::vector<std::uint16_t> counts;
  for (std::size_t offset = 0; offset < user_file.size(); offset += block) {
    const auto record = std::as_bytes(user_file.subspan(offset, std::min(kUserRecordSize, user_file.size() - offset)));
    const ByteReader fields(record);
    if (PassedOver(UserRecordName(fields), excluded, record.size())) continue;
    counts.push_back(MakeRankEntry(fields).counters[counter_index]);
  }
  std::sort(counts.begin(), counts.end(), std::greater<>());
  counts.resize(places, 0);
  return counts;
}

FUZZ_NOT_TRACED bool SameRanking(const Ranking& a, const Ranking& b) {
  if (a.threshold != b.threshold || a.next_slot != b.next_slot) return false;
  for (std::size_t slot = 0; slot < kRankingSlots; ++slot) {
    const RankEntry& x = a.slots[slot];
    const RankEntry& y = b.slots[slot];
    if (x.name.view() != y.name.view() || x.counters != y.counters || x.kb_uploaded != y.kb_uploaded ||
        x.kb_downloaded != y.kb_downloaded) {
      return false;
    }
  }
  return true;
}

// The two screens hold the same cells: compared as bytes, a cell being its
// character and attribute and nothing between them.
FUZZ_NOT_TRACED bool SameCells(const ScreenCells& a, const ScreenCells& b) {
  static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<ScreenCells>);
  return std::memcmp(a.data(), b.data(), sizeof(ScreenCells)) == 0;
}

FUZZ_NOT_TRACED std::vector<std::uint16_t> PlaceCounts(const Ranking& ranking, std::size_t places,
                                                       std::size_t counter_index) {
  std::vector<std::uint16_t> counts;
  for (std::size_t i = 0; i < places; ++i) counts.push_back(ranking.slots[i].counters[counter_index]);
  return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzing::AwaitWorkersFrees await_frees;
  fuzzing::InputSlicer input(data, size);
  const std::uint16_t extension_count = input.U16();
  const std::uint8_t places_byte = input.U8();
  const int places = places_byte < 128 ? places_byte : places_byte - 256;  // negative counts too
  const std::uint8_t switches = input.U8();
  ExcludedUsersBlock excluded_block{};
  const auto excluded_bytes = input.Take(excluded_block.size());
  std::copy(excluded_bytes.begin(), excluded_bytes.end(), excluded_block.begin());
  const auto user_file = input.Rest();

  static ScanFiles files;
  files.Start(fuzzing::AsText(user_file));
  Console console(std::make_unique<testing::QuietBackend>());
  FUZZ_CHECK(OpenScanWindow(console).ok());

  // The scan, then what the user rankings generator does with its rankings.
  const ExcludedNames excluded(excluded_block);
  UserRankings rankings;
  for (Ranking* ranking : {&rankings.callers, &rankings.writers, &rankings.uploaders, &rankings.downloaders}) {
    ClearRanking(*ranking, places);
  }
  std::unique_ptr<File> file = std::move(files.OpenHostFile(kUserFilePath)).value();
  FUZZ_CHECK(ScanUserFile(*file, console, places, extension_count, excluded, rankings, Workers()).ok());

  {
    static testing::TestWorkers workers(WorkTuning{.workers = 3});
    Console quiet;
    FUZZ_CHECK(OpenScanWindow(quiet).ok());
    UserRankings shared;
    for (Ranking* ranking : {&shared.callers, &shared.writers, &shared.uploaders, &shared.downloaders}) {
      ClearRanking(*ranking, places);
    }
    testing::BytesFile image(std::string(kUserFilePath), fuzzing::AsText(user_file));
    FUZZ_CHECK(ScanUserFile(image, quiet, places, extension_count, excluded, shared, workers.get()).ok());
    FUZZ_CHECK(shared.users_ranked == rankings.users_ranked);
    FUZZ_CHECK(shared.cut_short_record_bytes == rankings.cut_short_record_bytes);
    FUZZ_CHECK(SameRanking(shared.callers, rankings.callers) && SameRanking(shared.writers, rankings.writers) &&
               SameRanking(shared.uploaders, rankings.uploaders) &&
               SameRanking(shared.downloaders, rankings.downloaders));
    FUZZ_CHECK(SameCells(quiet.cells(), console.cells()));
    FUZZ_CHECK(quiet.cursor_column() == console.cursor_column() && quiet.cursor_row() == console.cursor_row());
  }
  const std::size_t used = UsedPlaces(places);
  const std::array<std::pair<Ranking*, std::size_t>, 4> tables = {{
      {&rankings.callers, counter::kTimesCalled},
      {&rankings.writers, counter::kMessagesWritten},
      {&rankings.uploaders, counter::kUploads},
      {&rankings.downloaders, counter::kDownloads},
  }};
  for (const auto& [ranking, counter_index] : tables) {
    SortRanked(places, *ranking, counter_index);
    FUZZ_CHECK(PlaceCounts(*ranking, used, counter_index) ==
               ExpectedPlaces(user_file, extension_count, excluded, used, counter_index));
  }
  if ((switches & 1) != 0) {
    FUZZ_CHECK(WriteTransfersBulletin(files, places, rankings.uploaders, rankings.downloaders, "OUT\\TOPUPDN.BBS").ok());
  }
  if ((switches & 2) != 0) {
    FUZZ_CHECK(WriteCallersBulletin(files, places, rankings.callers, rankings.writers, "OUT\\TOPCALL.BBS").ok());
  }
  files.Finish();
  return 0;
}
