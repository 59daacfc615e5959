/*
 * Runs the whole ranking job: scans the user file once into four Rankings, sorts them, then hands
 * the results to the report, the optional run record and the bulletins asked for. The Rankings
 * live in one local UserRankings, filled by ScanUserFile and read by the steps after it. The sort
 * has to stand between scan and output, because insertion leaves the places unordered. A failed
 * step returns at once, so later ones do not run.
 */
#include "users/user_rankings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/fixed_string.h"
#include "users/callers_bulletin.h"
#include "users/ranking.h"
#include "users/transfers_bulletin.h"
#include "users/user_scan.h"

namespace quorix {

namespace {

// A ranking's places as the bulletin shows them, for the run's record; a
// place no user took is left out.
std::vector<RunRecord::Ranked> RankedForRecord(int places, const Ranking& ranking, std::size_t counter_index) {
  std::vector<RunRecord::Ranked> ranked;
  const std::size_t used = UsedPlaces(places);
  for (std::size_t slot = 0; slot < used; ++slot) {
    const RankEntry& entry = ranking.slots[slot];
    // The scan passes over users without a name, so an empty name marks a place that was never
    // filled.
    if (entry.name.view().empty()) continue;
    ranked.push_back({std::string(entry.name.view()), {}, entry.counters[counter_index]});
  }
  return ranked;
}

}  // namespace

Status RunUserRankings(ReportServices services, UserRankingsRequest request) {
  // Paths are short strings of 67 characters, as the settings store them.
  const std::string transfers_path = CutTo(request.transfers_path, kPathCapacity);
  const std::string callers_path = CutTo(request.callers_path, kPathCapacity);
  const std::string user_file_path = CutTo(request.user_file_path, kPathCapacity);
  const int places = request.places;

  UserRankings rankings;

  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> user_file, services.files.OpenHostFile(user_file_path));
  QX_TRY(ScanUserFile(*user_file, services.console, places, request.extension_count,
                      ExcludedNames(request.excluded_users), rankings, services.workers));

  // Each Ranking must be sorted by the same counter that the scan filled it by.
  SortRanked(places, rankings.callers, counter::kTimesCalled);
  SortRanked(places, rankings.uploaders, counter::kUploads);
  SortRanked(places, rankings.downloaders, counter::kDownloads);
  SortRanked(places, rankings.writers, counter::kMessagesWritten);

  services.report.Add(Tally::kUsersRanked, rankings.users_ranked);
  // Set when the file's last block is shorter than the 870-byte record: with no extension items, a
  // file of 970 bytes holds one full record and 100 bytes of the next. The run goes on after the
  // warning.
  if (rankings.cut_short_record_bytes > 0) {
    const std::size_t bytes = rankings.cut_short_record_bytes;
    services.report.Warn(user_file_path + " ends " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
                         " into a user record; that record is skipped");
  }

  // Filled before the bulletins are written, so it holds the rankings even if a write then fails.
  if (RunRecord* record = services.record) {
    if (request.top_up_dn) {
      record->top_uploads = RankedForRecord(places, rankings.uploaders, counter::kUploads);
      record->top_downloads = RankedForRecord(places, rankings.downloaders, counter::kDownloads);
    }
    if (request.top_call) {
      record->top_callers = RankedForRecord(places, rankings.callers, counter::kTimesCalled);
      record->top_messages = RankedForRecord(places, rankings.writers, counter::kMessagesWritten);
    }
  }

  if (request.top_up_dn) {
    QX_ASSIGN_OR_RETURN(const std::uint64_t bytes,
                        WriteTransfersBulletin(services.files, places, rankings.uploaders,
                                               rankings.downloaders, transfers_path));
    services.report.BulletinWritten(transfers_path, bytes);
  }
  if (request.top_call) {
    QX_ASSIGN_OR_RETURN(const std::uint64_t bytes,
                        WriteCallersBulletin(services.files, places, rankings.callers, rankings.writers,
                                             callers_path));
    services.report.BulletinWritten(callers_path, bytes);
  }
  // A failure to close the user file becomes the result of the run, even though the bulletins are
  // already written.
  return user_file->Close();
}

}  // namespace quorix
