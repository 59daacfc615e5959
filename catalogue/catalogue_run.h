// The file catalogue run: the selected file areas' files are listed in the
// file list bulletin and ranked for the top downloaded files bulletin.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "text/status.h"
#include "screen/report_services.h"
#include "settings/settings_record.h"

namespace quorix {

// Paths of up to 255 characters; longer ones are cut.
inline constexpr std::size_t kCataloguePathCapacity = 255;
// The BBS's name in the bulletins' titles.
inline constexpr std::size_t kCatalogueSystemNameCapacity = 30;
// The sysop's first name, a blank and the last name.
inline constexpr std::size_t kSysopFullNameCapacity = 31;

struct FileCatalogueRequest {
  std::string home_dir;    // holds "filearea.dat"; ends in a separator
  std::string files_path;  // the host's "allfiles.dat"
  std::string list_path;   // the file list bulletin
  std::string top_path;    // the top files bulletin
  bool top_files = false;  // rank the files and write the top files bulletin
  AreaSwitchBlock area_switches{};
  std::string system_name;
  std::string sysop_name;
};

Status RunFileCatalogue(ReportServices services, FileCatalogueRequest request);

}  // namespace quorix
