// A folder of bulletins as a static web site: a dashboard (index.html) with
// the last run's figures and charts from the run record, the bulletins as
// pages of the BBS's screens grouped by what they are, tables of the
// callers, top lists and file areas, and data/*.json for scripts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"
#include "tools/site_bulletins.h"
#include "tools/site_history.h"

namespace quorix::tools {

struct SiteBulletin {
  std::string file_name;       // as stored in the bulletin folder
  std::uint64_t size = 0;      // bytes
  std::string modified;        // local time, ISO 8601: "2026-12-22T00:05:13"
  std::string title;           // UTF-8; may be empty
  std::string page;            // the page's file name in the site (its first page)
  BulletinIdentity identity;
  std::vector<std::string> pages;        // every page, in order; the first is `page`
  std::vector<std::string> page_labels;  // "Page 2", "Area 3-Games", ...
};

// "Node 7", "System", "Who called", ...: what the navigation calls a bulletin.
std::string BulletinLabel(const SiteBulletin& bulletin);
// "512 bytes", "3.4 kB", "12.1 MB".
std::string SizeText(std::uint64_t bytes);

struct SiteOptions {
  std::string bulletin_folder;  // host paths
  std::string site_folder;
  std::string history_folder = {};  // the run record (quorix --history); none when empty
  std::vector<std::string> hidden_names = {};  // UTF-8, compared ignoring letter case
  // Bulletin names the settings give (their paths' last components), pages
  // whatever their extension; compared ignoring letter case.
  std::vector<std::string> settings_names = {};
  bool show_pauses = false;     // a web page leaves the "@PAUSE@" prompts out unless asked
};

struct SiteWritten {
  std::vector<SiteBulletin> bulletins;  // in name order
  std::size_t pages = 0;                // every HTML page written, the dashboard too
  std::vector<std::string> warnings;    // the run record's lines left out
};

// The dashboard; `history` may hold no runs.
std::string RenderDashboard(const std::vector<SiteBulletin>& bulletins, const SiteHistory& history,
                            const std::vector<std::string>& hidden, std::string_view folder);

// Builds the site in a new folder beside SITE and then puts it in SITE's
// place, so the published site is never half written and pages of removed
// bulletins go with the old one. Only the host's bulletin names (.BBS, .TXT,
// .ANS, and the names the settings give) become pages. An existing SITE is replaced only when it is empty or
// holds an index.html (a site); it may not be the bulletin folder.
Result<SiteWritten> WriteBulletinSite(const SiteOptions& options);

}  // namespace quorix::tools
