// A folder of bulletins as a static web site: one page per bulletin and an
// index.html that lists them with their titles, sizes and dates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"

namespace quorix::tools {

struct SiteBulletin {
  std::string file_name;       // as stored in the bulletin folder
  std::uint64_t size = 0;      // bytes
  std::string modified;        // local time, ISO 8601: "2026-12-22T00:05:13"
  std::string title;           // UTF-8; may be empty
  std::string page;            // the page's file name in the site
};

// The index page; `folder` (UTF-8) names the bulletin folder in its heading.
std::string RenderSiteIndex(const std::vector<SiteBulletin>& bulletins, std::string_view folder);

struct SiteOptions {
  std::string bulletin_folder;  // host paths
  std::string site_folder;
  bool show_pauses = false;     // a web page leaves the "@PAUSE@" prompts out unless asked
};

// Writes a page for every file of the bulletin folder (hidden files and
// folders aside) and then the index, each replacing its old version
// atomically; the site folder is made when missing and may not be the
// bulletin folder itself. Gives the bulletins listed, in name order.
Result<std::vector<SiteBulletin>> WriteBulletinSite(const SiteOptions& options);

}  // namespace quorix::tools
