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

// What one node's pass did, for the totals and the run's log.
struct NodeOutcome {
  bool counted = false;  // false when the history record is missing: its figures count nowhere
  PackedDateTime cut_off = 0;  // the LastCall the pass started from
  LogPassFindings findings;
  std::optional<std::uint64_t> bulletin_bytes;
};

// "1996-03-11T14:50", local time as the log wrote it.
std::string IsoMinute(PackedDateTime time) {
  const DateTimeParts parts = UnpackDateTime(time);
  return ZeroPadded(static_cast<std::uint64_t>(parts.year), 4) + "-" +
         ZeroPadded(static_cast<std::uint64_t>(parts.month), 2) + "-" +
         ZeroPadded(static_cast<std::uint64_t>(parts.day), 2) + "T" +
         ZeroPadded(static_cast<std::uint64_t>(parts.hour), 2) + ":" +
         ZeroPadded(static_cast<std::uint64_t>(parts.minute), 2);
}

// The warnings a node's pass gives the sysop: a log that lost calls already
// counted, text hidden behind an end-of-file mark, call blocks skipped.
void WarnAboutLog(RunReport& report, const std::string& number, const std::string& log_path,
                  const NodeOutcome& outcome) {
  const LogPassFindings& found = outcome.findings;
  const std::string about = "node " + number + ": activity log " + log_path;
  if (outcome.cut_off != 0 && found.newest_call < outcome.cut_off) {
    if (found.newest_call == 0) {
      report.Warn(about + " holds no dated call, though calls up to " + IsoMinute(outcome.cut_off) +
                  " were counted from it: was it cut short or replaced?");
    } else {
      report.Warn(about + " ends with a call of " + IsoMinute(found.newest_call) +
                  ", before the last call already counted (" + IsoMinute(outcome.cut_off) +
                  "): was it cut short or replaced?");
    }
  }
  if (found.bytes_after_end_mark > 0) {
    report.Warn(about + " has " + std::to_string(found.bytes_after_end_mark) +
                (found.bytes_after_end_mark == 1 ? " byte" : " bytes") +
                " after its end-of-file mark (Ctrl-Z); they are not read");
  }
  if (found.undated_blocks > 0) {
    report.Warn(about + ": " + std::to_string(found.undated_blocks) +
                (found.undated_blocks == 1 ? " call block" : " call blocks") +
                " without a valid date and time skipped");
  }
}

// One node's pass.
Result<NodeOutcome> ProcessNode(ReportServices& services, const NodePaths& paths, const ActivityLabels& labels,
                                NodeStats& history, NodeStats& run, int node, CallerList& callers, bool act_log) {
  NodeOutcome outcome;
  if (!act_log) {
    // Only the who-called list is wanted: the stored LastCall is the cut-off,
    // and the settings file is not opened for update.
    QX_ASSIGN_OR_RETURN(const std::optional<NodeStats> stored,
                        ReadStoredNodeRecord(services.files, paths.settings, node));
    history = stored.value_or(NodeStats{});
    run.first_call = history.first_call;
    run.last_call = history.last_call;
    outcome.cut_off = static_cast<PackedDateTime>(history.last_call);
    QX_TRY(RunLogPass(services.files, paths.log, labels, run, node, callers, &outcome.findings));
    outcome.counted = true;
    return outcome;
  }

  {
    // The record is read, the log counted and the record written back while
    // the settings file is held open for reading and writing.
    ScopedOpenMode mode(services.files, open_mode::kReadWriteCompatibility);
    QX_ASSIGN_OR_RETURN(std::unique_ptr<File> settings, services.files.OpenRecordFile(paths.settings));
    QX_ASSIGN_OR_RETURN(const std::optional<NodeStats> stored, ReadNodeRecord(*settings, node));
    if (!stored) {
      QX_TRY(services.console.WriteLine(kMissingRecordMessage));
      services.report.Warn("node " + ZeroPadded(static_cast<std::uint64_t>(node), 3) +
                           ": skipped, the settings file " + paths.settings +
                           " ends before the node's statistics record (bytes " +
                           std::to_string(NodeStatsOffset(node)) + " to " +
                           std::to_string(NodeStatsOffset(node) + kNodeStatsBytes - 1) + ")");
      QX_TRY(settings->Close());
      return outcome;
    }
    history = *stored;
    run.first_call = history.first_call;
    run.last_call = history.last_call;
    outcome.cut_off = static_cast<PackedDateTime>(history.last_call);
    QX_TRY(RunLogPass(services.files, paths.log, labels, run, node, callers, &outcome.findings));
    AverageRunRecord(run);
    MergeNodeStats(run, history);
    QX_TRY(WriteNodeRecord(*settings, node, history));
    QX_TRY(settings->Close());
  }
  QX_ASSIGN_OR_RETURN(outcome.bulletin_bytes,
                      WriteActivityBulletin(services.files, services.clock, paths.bulletin, run, history, labels,
                                            node, BulletinScope::kNode));
  outcome.counted = true;
  return outcome;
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
    const std::string log_searched = home_dir + std::string(kActivityLogPrefix) + number;
    QX_ASSIGN_OR_RETURN(const std::optional<std::string> log_name, services.files.Search(log_searched));
    if (!log_name) {
      // The node is skipped; a node switched on is meant to have a log.
      const Result<std::string> host_path = services.files.HostPathOf(log_searched);
      services.report.Warn("node " + number + ": skipped, no activity log " + log_searched,
                           host_path.ok() ? host_path.value() : std::string());
      continue;
    }

    NodeStats run;
    NodeStats history;
    const NodePaths paths{settings_path, home_dir + *log_name, bulletin_prefix + number + ".BBS"};
    QX_ASSIGN_OR_RETURN(const NodeOutcome outcome,
                        ProcessNode(services, paths, labels, history, run, node, callers, act_log));
    if (outcome.counted) {
      services.report.Add(Tally::kNodesProcessed, 1);
      services.report.Add(Tally::kCallsCounted, outcome.findings.calls_counted);
      services.report.Add(Tally::kNewUsers, outcome.findings.new_users);
      WarnAboutLog(services.report, number, paths.log, outcome);
    }
    if (outcome.bulletin_bytes) services.report.BulletinWritten(paths.bulletin, *outcome.bulletin_bytes, true);
    if (system_bulletin && outcome.counted) {
      MergeNodeStats(run, run_totals);
      MergeNodeStats(history, history_totals);
      ++node_count;
    }
  }

  if (system_bulletin) {
    const std::string path = bulletin_prefix + "000.BBS";
    QX_ASSIGN_OR_RETURN(const std::uint64_t bytes,
                        WriteActivityBulletin(services.files, services.clock, path, run_totals, history_totals,
                                              labels, node_count, BulletinScope::kSystem));
    services.report.BulletinWritten(path, bytes);
  }
  if (request.who_yest) {
    QX_ASSIGN_OR_RETURN(const std::uint64_t bytes, WriteWhoCalledBulletin(services.files, callers, who_called_path));
    services.report.BulletinWritten(who_called_path, bytes);
  }
  return Status::Ok();
}

}  // namespace quorix
