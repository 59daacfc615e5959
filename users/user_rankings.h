// The user rankings: one pass over the host's user file builds the top-N
// callers, message writers, uploaders and downloaders, and writes the
// transfers and callers bulletins.
#pragma once

#include <cstdint>
#include <string>

#include "text/status.h"
#include "screen/report_services.h"
#include "settings/settings_record.h"

namespace quorix {

struct UserRankingsRequest {
  std::int16_t places = 10;          // places in each ranking, at most 20
  std::uint16_t extension_count = 0;  // 4-byte items behind each user record
  std::string transfers_path;        // the top uploaders and downloaders bulletin
  std::string callers_path;          // the top callers and message writers bulletin
  std::string user_file_path;        // the host's "allusers.dat"
  ExcludedUsersBlock excluded_users{};
  bool top_up_dn = false;  // write the transfers bulletin
  bool top_call = false;   // write the callers bulletin
};

Status RunUserRankings(ReportServices services, UserRankingsRequest request);

}  // namespace quorix
