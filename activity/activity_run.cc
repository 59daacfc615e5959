#include "activity/activity_run.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "activity/activity_bulletin.h"
#include "activity/caller_list.h"
#include "activity/log_parser.h"
#include "activity/log_pass.h"
#include "activity/node_record_file.h"
#include "activity/node_stats_merge.h"
#include "activity/who_called_bulletin.h"
#include "records/host_files.h"
#include "text/fixed_string.h"
#include "text/text.h"
#include "work/in_order_pass.h"

namespace quorix {

namespace {

constexpr std::string_view kMissingRecordMessage = "Critical Error.  Config file not set up correctly!";

// Room for the calls of a typical day's log, so that a list seldom grows.
constexpr std::size_t kListedCalls = 4096;

// The calls a node's log pass counts from: those after the LastCall of the
// node's record (FirstCall is kept when already set).
struct CutOff {
  std::int32_t first_call = 0;
  std::int32_t last_call = 0;
  friend bool operator==(const CutOff&, const CutOff&) = default;
};

// The cut-off rule and the missing-record rule, for the read ahead and the
// node's turn alike: a pass starts from the node's stored record. Without a
// record, a run that counts the calls (ActLog) skips the node, and one that
// only lists them starts from nothing.
std::optional<CutOff> PassStart(const std::optional<NodeStats>& stored, bool act_log) {
  if (stored) return CutOff{stored->first_call, stored->last_call};
  if (act_log) return std::nullopt;
  return CutOff{};
}

// A switched-on node's log as found ahead of its turn, with the pass made on
// the workers when the records read with the labels gave its cut-off. The
// buffers stay with the block from node to node.
struct NodeLog {
  int node = 0;
  Result<std::optional<std::string>> log_name = std::optional<std::string>();  // the search for the log
  std::optional<CutOff> made_from;  // the cut-off the pass ahead started from; none: no pass ahead
  std::unique_ptr<File> log;        // open until the pass ahead has read it
  Status status;                    // the pass ahead's failure, its log's open included
  NodeStats run;
  LogPassFindings findings;
  std::vector<ListedCall> listed;
  LogBlock block;
};

// A node's listed calls on their way into the caller list: the turn takes
// their room, in node order, and a worker copies them in.
struct CallsToList {
  Status status;  // the turn's failure: the run ends with it
  std::vector<CallerList::Room> rooms;
  std::vector<ListedCall> calls;  // exchanged with the node's list, so that both keep a buffer
};

struct NodePaths {
  std::string settings;
  std::string log;
  std::string bulletin;
};

// What one node's pass did, for the totals and the run's log.
struct NodeOutcome {
  bool counted = false;  // false when the history record is missing: its figures count nowhere
  PackedDateTime cut_off = 0;  // the LastCall the pass started from
  NodeStats run;               // the new calls' figures
  NodeStats history;           // the record as written back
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

// A node's (or the system's) run figures for the run's record.
RunRecord::Figures RecordFigures(const NodeStats& run) {
  return {run.baud_calls, run.baud_cps, run.protocol_uses, run.protocol_cps, run.activity_counts};
}

// The calls of the who-called bulletin, in its order, for the run's record.
std::vector<RunRecord::Call> RecordCalls(const CallerList& callers) {
  std::vector<RunRecord::Call> calls;
  calls.reserve(callers.size());
  for (const auto& [time, entry] : callers) {
    calls.push_back({time, entry.name.view(), entry.location.view(),
                     static_cast<std::uint16_t>(NumberOrZero(entry.node.view())), entry.baud.view(),
                     entry.new_user_mark == '*'});
  }
  return calls;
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


// One activity run: the node's turns in node order, each taking its log (read
// ahead by the workers when they could) and leaving its listed calls to be
// copied into the caller list by the workers. Without workers every log is
// read at its node's turn, straight into the list.
class ActivityRun {
 public:
  ActivityRun(ReportServices& services, const ActivityLogsRequest& request)
      : services_(services),
        settings_path_(CutTo(request.settings_path, kPathCapacity)),
        home_dir_(CutTo(request.home_dir, kPathCapacity)),
        bulletin_prefix_(CutTo(request.bulletin_prefix, kPathCapacity)),
        who_called_path_(CutTo(request.who_called_path, kPathCapacity)),
        act_log_(request.act_log),
        system_bulletin_(request.comb_log && request.act_log) {
    for (int node = 1; node <= kNodeCount; ++node) {
      if (request.node_switches[static_cast<std::size_t>(node - 1)] != 0) nodes_.push_back(node);
    }
    // Only the who-called bulletin reads the list of calls.
    if (request.who_yest) callers_.emplace();
  }

  Status Run() {
    // Without workers no log is read ahead: the records are not read with the labels.
    NodeRecordsAhead records;
    QX_ASSIGN_OR_RETURN(labels_, ReadActivityLabels(services_.files, settings_path_,
                                                    services_.workers.count() > 0 ? &records : nullptr));
    records_ = std::move(records);
    if (RunRecord* record = services_.record) {
      record->baud_labels = labels_.baud_labels;
      if (act_log_) {
        record->activity.emplace();
        record->activity->protocol_names = labels_.protocol_names;
        record->activity->activity_names = labels_.activity_names;
      }
    }
    {
      const std::size_t workers = services_.workers.count();
      InOrderPass<NodeLog> logs(
          services_.workers, {.blocks = nodes_.size(), .ahead = workers + 2, .fill_on = FillOn::kHere},
          [this](std::size_t index, NodeLog& found) { return FindLog(nodes_[index], found); },
          [this](NodeLog& found) { ReadLogAhead(found); });
      // Without calls to list, the turns have nothing for the workers.
      const Workers no_workers;
      InOrderPass<CallsToList> turns(
          callers_ ? services_.workers : no_workers,
          {.blocks = nodes_.size(), .ahead = workers, .fill_on = FillOn::kHere},
          [&](std::size_t index, CallsToList& to_list) {
            to_list.rooms.clear();
            to_list.status = NodeTurn(nodes_[index], *logs.Next(), to_list);
            return to_list.status.ok();
          },
          PutCalls);
      while (const CallsToList* turn = turns.Next()) QX_TRY(turn->status);
    }

    if (system_bulletin_) {
      const std::string path = bulletin_prefix_ + "000.BBS";
      QX_ASSIGN_OR_RETURN(const std::uint64_t bytes,
                          WriteActivityBulletin(services_.files, services_.clock, path, run_totals_,
                                                history_totals_, labels_, node_count_, BulletinScope::kSystem));
      services_.report.BulletinWritten(path, bytes);
    }
    if (callers_) {
      QX_ASSIGN_OR_RETURN(const std::uint64_t bytes,
                          WriteWhoCalledBulletin(services_.files, *callers_, who_called_path_, services_.workers));
      services_.report.BulletinWritten(who_called_path_, bytes);
      if (services_.record != nullptr) services_.record->calls = RecordCalls(*callers_);
    }
    if (services_.record != nullptr && services_.record->activity) {
      services_.record->activity->system = RecordFigures(record_totals_);
    }
    return Status::Ok();
  }

 private:
  std::string LogSearchPath(int node) const {
    return home_dir_ + std::string(kActivityLogPrefix) + ZeroPadded(static_cast<std::uint64_t>(node), 3);
  }

  // Here, in node order: searches the node's log and, when its cut-off is
  // known ahead, opens it for the workers.
  bool FindLog(int node, NodeLog& found) {
    found.node = node;
    found.made_from.reset();
    found.log.reset();
    found.status = Status::Ok();
    found.log_name = services_.files.Search(LogSearchPath(node));
    if (!records_.known() || !found.log_name.ok() || !found.log_name.value()) return true;
    found.made_from = PassStart(records_.Record(node), act_log_);
    if (!found.made_from) return true;  // the turn reports the record missing; the log is not read
    found.run = NodeStats{};
    found.run.first_call = found.made_from->first_call;
    found.run.last_call = found.made_from->last_call;
    found.findings = LogPassFindings{};
    Result<std::unique_ptr<File>> log = services_.files.OpenHostFile(home_dir_ + *found.log_name.value());
    if (log.ok()) {
      found.log = std::move(log).value();
    } else {
      found.status = log.status();
    }
    return true;
  }

  // On a worker: the pass over the log opened for it.
  void ReadLogAhead(NodeLog& found) const {
    if (found.log == nullptr) return;
    const bool listing = callers_.has_value();
    found.listed.clear();
    if (listing) found.listed.reserve(kListedCalls);
    if (found.block.empty()) found.block = LogReader::NewBlock();
    found.status = ReadLogPass(*found.log, labels_, found.run, found.node, listing ? &found.listed : nullptr,
                               &found.findings, &found.block);
    found.log.reset();
  }

  // On a worker: a node's listed calls into the room its turn took.
  static void PutCalls(CallsToList& to_list) {
    const std::vector<ListedCall>& calls = to_list.calls;
    std::size_t next = 0;
    for (const CallerList::Room& room : to_list.rooms) {
      for (std::size_t place = 0; place < room.count(); ++place, ++next) {
        room.Put(place, calls[next].time, calls[next].entry);
      }
    }
  }

  // The node's turn: its log, its record and its pass, then what it adds to
  // the tallies, the log and the system totals.
  Status NodeTurn(int node, NodeLog& found, CallsToList& to_list) {
    const std::string number = ZeroPadded(node, 3);
    QX_TRY(services_.console.WriteLine("Processing Node " + number));
    QX_ASSIGN_OR_RETURN(const std::optional<std::string> log_name, std::move(found.log_name));
    if (!log_name) {
      // The node is skipped; a node switched on is meant to have a log.
      const std::string log_searched = LogSearchPath(node);
      const Result<std::string> host_path = services_.files.HostPathOf(log_searched);
      services_.report.Warn("node " + number + ": skipped, no activity log " + log_searched,
                            host_path.ok() ? host_path.value() : std::string());
      return Status::Ok();
    }

    const NodePaths paths{settings_path_, home_dir_ + *log_name, bulletin_prefix_ + number + ".BBS"};
    QX_ASSIGN_OR_RETURN(const NodeOutcome outcome, ProcessNode(node, paths, found, to_list));
    if (outcome.counted) {
      services_.report.Add(Tally::kNodesProcessed, 1);
      services_.report.Add(Tally::kCallsCounted, outcome.findings.calls_counted);
      services_.report.Add(Tally::kNewUsers, outcome.findings.new_users);
      WarnAboutLog(services_.report, number, paths.log, outcome);
    }
    if (outcome.bulletin_bytes) services_.report.BulletinWritten(paths.bulletin, *outcome.bulletin_bytes, true);
    if (act_log_ && outcome.counted && services_.record != nullptr) {
      RunRecord::Activity& activity = *services_.record->activity;
      activity.nodes.push_back({node, RecordFigures(outcome.run)});
      activity.calls_counted += static_cast<std::int64_t>(outcome.findings.calls_counted);
      activity.new_users += static_cast<std::int64_t>(outcome.findings.new_users);
      MergeNodeStats(outcome.run, record_totals_);
    }
    if (system_bulletin_ && outcome.counted) {
      MergeNodeStats(outcome.run, run_totals_);
      MergeNodeStats(outcome.history, history_totals_);
      ++node_count_;
    }
    return Status::Ok();
  }

  // One node's record and pass. With ActLog the record is read, the log
  // counted and the record written back while the settings file is held open
  // for reading and writing, and the node's bulletin follows; for the
  // who-called list alone the record only gives the cut-off, and the
  // settings file is not opened for update.
  Result<NodeOutcome> ProcessNode(int node, const NodePaths& paths, NodeLog& found, CallsToList& to_list) {
    NodeOutcome outcome;
    if (!act_log_) {
      QX_ASSIGN_OR_RETURN(const std::optional<NodeStats> stored,
                          ReadStoredNodeRecord(services_.files, paths.settings, node));
      outcome.history = stored.value_or(NodeStats{});
      QX_TRY(NodeLogPass(node, paths, *PassStart(stored, act_log_), found, to_list, outcome));
      outcome.counted = true;
      return outcome;
    }

    {
      ScopedOpenMode mode(services_.files, open_mode::kReadWriteCompatibility);
      QX_ASSIGN_OR_RETURN(std::unique_ptr<File> settings, services_.files.OpenRecordFile(paths.settings));
      QX_ASSIGN_OR_RETURN(const std::optional<NodeStats> stored, ReadNodeRecord(*settings, node));
      const std::optional<CutOff> start = PassStart(stored, act_log_);
      if (!start) {
        QX_TRY(services_.console.WriteLine(kMissingRecordMessage));
        services_.report.Warn("node " + ZeroPadded(static_cast<std::uint64_t>(node), 3) +
                              ": skipped, the settings file " + paths.settings +
                              " ends before the node's statistics record (bytes " +
                              std::to_string(NodeStatsOffset(node)) + " to " +
                              std::to_string(NodeStatsOffset(node) + kNodeStatsBytes - 1) + ")");
        QX_TRY(settings->Close());
        return outcome;
      }
      outcome.history = *stored;
      QX_TRY(NodeLogPass(node, paths, *start, found, to_list, outcome));
      AverageRunRecord(outcome.run);
      MergeNodeStats(outcome.run, outcome.history);
      QX_TRY(WriteNodeRecord(*settings, node, outcome.history));
      QX_TRY(settings->Close());
    }
    QX_ASSIGN_OR_RETURN(outcome.bulletin_bytes,
                        WriteActivityBulletin(services_.files, services_.clock, paths.bulletin, outcome.run,
                                              outcome.history, labels_, node, BulletinScope::kNode));
    outcome.counted = true;
    return outcome;
  }

  // The node's log pass from `start`: the one made ahead when it started from
  // there, else one made now. So whatever a pass ahead met, the run shows and
  // writes what reading the logs one after the other would.
  Status NodeLogPass(int node, const NodePaths& paths, CutOff start, NodeLog& found, CallsToList& to_list,
                     NodeOutcome& outcome) {
    outcome.cut_off = static_cast<PackedDateTime>(start.last_call);
    if (found.made_from != start) {
      outcome.run.first_call = start.first_call;
      outcome.run.last_call = start.last_call;
      // The calls go straight into the list, behind the room of the nodes before.
      return RunLogPass(services_.files, paths.log, labels_, outcome.run, node, callers_ ? &*callers_ : nullptr,
                        &outcome.findings);
    }
    QX_TRY(found.status);
    outcome.run = found.run;
    outcome.findings = found.findings;
    if (callers_) {
      to_list.rooms = callers_->Reserve(found.listed.size());
      std::swap(to_list.calls, found.listed);
    }
    return Status::Ok();
  }

  ReportServices& services_;
  const std::string settings_path_;
  const std::string home_dir_;
  const std::string bulletin_prefix_;
  const std::string who_called_path_;
  const bool act_log_;
  const bool system_bulletin_;
  std::vector<int> nodes_;  // the switched-on nodes, in order
  ActivityLabels labels_;
  NodeRecordsAhead records_;
  std::optional<CallerList> callers_;
  NodeStats run_totals_;
  NodeStats history_totals_;
  int node_count_ = 0;
  NodeStats record_totals_;  // the system's run figures for the run's record
};

}  // namespace

Status RunActivityLogs(ReportServices services, const ActivityLogsRequest& request) {
  return ActivityRun(services, request).Run();
}

}  // namespace quorix
