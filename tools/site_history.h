// The run record that `quorix --history DIR` keeps ("quorix-run/1"), as the
// web site reads it: runs.jsonl (one run a line) and last-run.json (the last
// run with its calls). Members this reader does not know are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"

namespace quorix::tools {

struct RunFigures {
  std::vector<std::int64_t> calls, cps, protocol_uses, protocol_cps, activity;
};

struct RunNode {
  int node = 0;
  RunFigures figures;
};

struct RunArea {
  std::int64_t area = 0;
  std::string name;
  std::int64_t files = 0, kilobytes = 0, downloads = 0;
};

struct RunTopEntry {
  std::string name;
  std::string area;  // the files list only
  std::int64_t value = 0;
};

struct RunCall {
  std::string time, name, location, baud;
  std::int64_t node = 0;
  bool new_user = false;
};

struct RunRecord {
  std::string time, time_zone, date, bbs;
  std::vector<std::string> reports, baud_labels, protocol_names, activity_names;
  std::vector<RunNode> nodes;
  std::optional<RunFigures> system;
  std::optional<std::int64_t> calls_counted, new_users, listed_calls, callers;
  std::vector<std::int64_t> calls_per_hour;
  std::map<std::string, std::int64_t> calls_per_day;
  std::vector<RunArea> areas;
  std::optional<RunArea> files_total;  // area = the number of areas
  std::map<std::string, std::vector<RunTopEntry>> top;  // "callers", "messages", ...
  std::vector<RunCall> calls;  // last-run.json only
};

struct SiteHistory {
  std::vector<RunRecord> runs;       // oldest first
  std::optional<RunRecord> last;     // last-run.json, with its calls
  std::vector<std::string> warnings; // lines skipped
};

// Reads DIR's files; either may be missing. A last line of runs.jsonl that
// does not parse is skipped with a warning; any other line that does not is
// an error (5) naming the file and line.
Result<SiteHistory> ReadSiteHistory(const std::string& folder);

// One run's object from its JSON text; nullopt when it is no such object.
std::optional<RunRecord> ParseRunRecord(std::string_view text);

}  // namespace quorix::tools
