#include "users/user_rankings.h"

#include <memory>

#include "common/fixed_string.h"
#include "users/callers_bulletin.h"
#include "users/ranking.h"
#include "users/transfers_bulletin.h"
#include "users/user_scan.h"

namespace quorix {

Status RunUserRankings(ReportServices services, std::int16_t places, std::uint16_t extension_count,
                       std::string transfers_path, std::string callers_path,
                       std::string user_file_path, ExcludedUsersBlock excluded_users,
                       std::uint8_t top_up_dn, std::uint8_t top_call) {
  // Paths are short strings of 67 characters, as the settings store them.
  transfers_path = CutTo(transfers_path, kPathCapacity);
  callers_path = CutTo(callers_path, kPathCapacity);
  user_file_path = CutTo(user_file_path, kPathCapacity);

  UserRankings rankings;

  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> user_file, services.files.OpenHostFile(user_file_path));
  QX_TRY(ScanUserFile(*user_file, services.console, places, extension_count,
                      ExcludedNames(excluded_users), rankings));

  SortRanked(places, rankings.callers, counter::kTimesCalled);
  SortRanked(places, rankings.uploaders, counter::kUploads);
  SortRanked(places, rankings.downloaders, counter::kDownloads);
  SortRanked(places, rankings.writers, counter::kMessagesWritten);

  if (top_up_dn != 0) {
    QX_TRY(WriteTransfersBulletin(services.files, places, rankings.uploaders,
                                  rankings.downloaders, transfers_path));
  }
  if (top_call != 0) {
    QX_TRY(WriteCallersBulletin(services.files, places, rankings.callers, rankings.writers,
                                callers_path));
  }
  return user_file->Close();
}

}  // namespace quorix
