#include "activity/activity_run.h"

#include <memory>
#include <optional>
#include <string_view>

#include "activity/activity_bulletin.h"
#include "activity/caller_list.h"
#include "activity/log_parser.h"
#include "activity/log_pass.h"
#include "activity/node_record_file.h"
#include "activity/node_stats_merge.h"
#include "activity/who_called_bulletin.h"
#include "common/fixed_string.h"
#include "common/host_files.h"
#include "common/text.h"

namespace quorix {

namespace {

constexpr std::string_view kMissingRecordMessage = "Critical Error.  Config file not set up correctly!";

struct NodePaths {
  std::string settings;
  std::string log;
  std::string bulletin;
};

// One node's pass. Gives false when the node's history record is missing, so
// its figures count nowhere.
Result<bool> ProcessNode(ReportServices& services, const NodePaths& paths, const ActivityLabels& labels,
                         NodeStats& history, NodeStats& run, int node, CallerList& callers, bool act_log) {
  if (!act_log) {
    // Only the who-called list is wanted: the stored LastCall is the cut-off,
    // and the settings file is not opened for update.
    QX_ASSIGN_OR_RETURN(const std::optional<NodeStats> stored,
                        ReadStoredNodeRecord(services.files, paths.settings, node));
    history = stored.value_or(NodeStats{});
    run.first_call = history.first_call;
    run.last_call = history.last_call;
    QX_TRY(RunLogPass(services.files, paths.log, labels, run, node, callers));
    return true;
  }

  {
    // The record is read, the log counted and the record written back while
    // the settings file is held open for reading and writing.
    ScopedOpenMode mode(services.files, open_mode::kReadWriteCompatibility);
    QX_ASSIGN_OR_RETURN(std::unique_ptr<File> settings, services.files.OpenRecordFile(paths.settings));
    QX_ASSIGN_OR_RETURN(const std::optional<NodeStats> stored, ReadNodeRecord(*settings, node));
    if (!stored) {
      QX_TRY(services.console.WriteLine(kMissingRecordMessage));
      QX_TRY(settings->Close());
      return false;
    }
    history = *stored;
    run.first_call = history.first_call;
    run.last_call = history.last_call;
    QX_TRY(RunLogPass(services.files, paths.log, labels, run, node, callers));
    AverageRunRecord(run);
    MergeNodeStats(run, history);
    QX_TRY(WriteNodeRecord(*settings, node, history));
    QX_TRY(settings->Close());
  }
  QX_TRY(WriteActivityBulletin(services.files, services.clock, paths.bulletin, run, history, labels, node,
                               BulletinScope::kNode));
  return true;
}

}  // namespace

Status RunActivityLogs(ReportServices services, ActivityLogsRequest request) {
  const std::string settings_path = CutTo(request.settings_path, kPathCapacity);
  const std::string home_dir = CutTo(request.home_dir, kPathCapacity);
  const std::string bulletin_prefix = CutTo(request.bulletin_prefix, kPathCapacity);
  const std::string who_called_path = CutTo(request.who_called_path, kPathCapacity);
  const bool act_log = request.act_log;
  const bool system_bulletin = request.comb_log && act_log;

  QX_ASSIGN_OR_RETURN(const ActivityLabels labels, ReadActivityLabels(services.files, settings_path));
  NodeStats run_totals;
  NodeStats history_totals;
  int node_count = 0;
  CallerList callers;

  for (int node = 1; node <= kNodeCount; ++node) {
    if (request.node_switches[node - 1] == 0) continue;
    const std::string number = ZeroPadded(node, 3);
    QX_TRY(services.console.WriteLine("Processing Node " + number));
    QX_ASSIGN_OR_RETURN(const std::optional<std::string> log_name,
                        services.files.Search(home_dir + std::string(kActivityLogPrefix) + number));
    if (!log_name) continue;  // a node without a log is skipped

    NodeStats run;
    NodeStats history;
    const NodePaths paths{settings_path, home_dir + *log_name, bulletin_prefix + number + ".BBS"};
    QX_ASSIGN_OR_RETURN(const bool counted,
                        ProcessNode(services, paths, labels, history, run, node, callers, act_log));
    if (system_bulletin && counted) {
      MergeNodeStats(run, run_totals);
      MergeNodeStats(history, history_totals);
      ++node_count;
    }
  }

  if (system_bulletin) {
    QX_TRY(WriteActivityBulletin(services.files, services.clock, bulletin_prefix + "000.BBS", run_totals,
                                 history_totals, labels, node_count, BulletinScope::kSystem));
  }
  if (request.who_yest) QX_TRY(WriteWhoCalledBulletin(services.files, callers, who_called_path));
  return Status::Ok();
}

}  // namespace quorix
