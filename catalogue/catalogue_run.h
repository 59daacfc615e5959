// The file catalogue run: the selected file areas' files are listed in the
// file list bulletin and ranked for the top downloaded files bulletin.
#pragma once

#include <cstdint>
#include <string>

#include "common/status.h"
#include "screen/report_services.h"
#include "settings/settings_record.h"

namespace quorix {

Status RunFileCatalogue(ReportServices services, std::string home_dir, std::string files_path,
                        std::string list_path, std::string top_path, std::uint8_t top_files,
                        AreaSwitchBlock area_switches, std::string system_name,
                        std::string sysop_name);

}  // namespace quorix
