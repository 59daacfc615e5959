// The user rankings: one pass over the host's user file builds the top-N
// callers, message writers, uploaders and downloaders, and writes the
// transfers and callers bulletins.
#pragma once

#include <cstdint>
#include <string>

#include "common/status.h"
#include "screen/report_services.h"
#include "settings/settings_record.h"

namespace quorix {

Status RunUserRankings(ReportServices services, std::int16_t places, std::uint16_t extension_count,
                       std::string transfers_path, std::string callers_path,
                       std::string user_file_path, ExcludedUsersBlock excluded_users,
                       std::uint8_t top_up_dn, std::uint8_t top_call);

}  // namespace quorix
