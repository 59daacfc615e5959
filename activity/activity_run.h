// The activity log analysis: every switched-on node's activity log is read,
// its new calls are counted into the node's statistics in the settings file,
// and the node, system and who-called bulletins are written.
#pragma once

#include <cstdint>
#include <string>

#include "common/status.h"
#include "screen/report_services.h"
#include "settings/settings_record.h"

namespace quorix {

Status RunActivityLogs(ReportServices services, std::string settings_path, std::string home_dir,
                       std::string bulletin_prefix, std::string who_called_path,
                       std::uint8_t act_log, std::uint8_t comb_log, std::uint8_t who_yest,
                       NodeSwitchBlock node_switches);

}  // namespace quorix
