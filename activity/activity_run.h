// The activity log analysis: every switched-on node's activity log is read,
// its new calls are counted into the node's statistics in the settings file,
// and the node, system and who-called bulletins are written. The logs may be
// read side by side by worker threads; everything the run writes or shows
// keeps the order of a run that reads them one after the other.
#pragma once

#include <optional>
#include <string>

#include "text/status.h"
#include "screen/report_services.h"
#include "settings/settings_record.h"

namespace quorix {

struct ActivityLogsRequest {
  std::string settings_path;    // read for the labels; the node records are updated in it
  std::string home_dir;         // holds the activity logs; ends in a separator
  std::string bulletin_prefix;  // directory and name prefix of the activity bulletins
  std::string who_called_path;  // the who-called bulletin
  bool act_log = false;         // count the new calls and write the node bulletins
  bool comb_log = false;        // with act_log: write the system bulletin
  bool who_yest = false;        // write the who-called bulletin
  NodeSwitchBlock node_switches{};
};

// With the services' workers the logs are read ahead of the nodes' turns;
// without, at each node's turn.
Status RunActivityLogs(ReportServices services, const ActivityLogsRequest& request);

}  // namespace quorix
