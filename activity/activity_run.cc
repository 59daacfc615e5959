#include "activity/activity_run.h"

#include <array>
#include <deque>
#include <memory>
#include <mutex>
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
#include "work/task_pool.h"
#include "activity/who_called_bulletin.h"
#include "text/fixed_string.h"
#include "records/host_files.h"
#include "text/text.h"

namespace quorix {

namespace {

constexpr std::string_view kMissingRecordMessage = "Critical Error.  Config file not set up correctly!";

// Block buffers and call lists handed from pass to pass. Once the first
// passes are done, passes side by side allocate and release nothing: freeing
// large blocks changes the address space, which stalls every thread of the run.
class PassBufferStore {
 public:
  // Room for the calls of a typical day's log, so that a list seldom grows.
  static constexpr std::size_t kListedCalls = 4096;

  LogBlock TakeBlock() {
    LogBlock block;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!blocks_.empty()) {
        block = std::move(blocks_.back());
        blocks_.pop_back();
      }
    }
    if (block.empty()) block = LogReader::NewBlock();
    return block;
  }
  void GiveBlock(LogBlock block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    blocks_.push_back(std::move(block));
  }
  std::vector<ListedCall> TakeList() {
    std::vector<ListedCall> list;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!lists_.empty()) {
        list = std::move(lists_.back());
        lists_.pop_back();
      }
    }
    list.reserve(kListedCalls);
    return list;
  }
  void GiveList(std::vector<ListedCall> list) {
    list.clear();
    const std::lock_guard<std::mutex> lock(mutex_);
    lists_.push_back(std::move(list));
  }

 private:
  std::mutex mutex_;
  std::vector<LogBlock> blocks_;
  std::vector<std::vector<ListedCall>> lists_;
};

// One node's log pass made by a worker ahead of the node's turn.
struct PassAhead : TaskPool::Job {
  PassAhead(const ActivityLabels& labels, bool listing, PassBufferStore& store)
      : labels(labels), listing(listing), store(store) {
    if (listing) listed = store.TakeList();
  }
  ~PassAhead() override {
    if (listing) {
      try {
        store.GiveList(std::move(listed));
      } catch (...) {
        // A list not kept for the next pass is merely freed.
      }
    }
  }
  PassAhead(const PassAhead&) = delete;
  PassAhead& operator=(const PassAhead&) = delete;

  void Run() override {
    status = ReadLogPass(*log, labels, run, node, listing ? &listed : nullptr, &findings, &block);
    log.reset();
    store.GiveBlock(std::move(block));
  }

  const ActivityLabels& labels;
  const bool listing;
  PassBufferStore& store;
  int node = 0;
  NodeStats start;  // the cut-off record it started from
  NodeStats run;
  std::unique_ptr<File> log;
  LogBlock block;  // the reader's, taken when the pass is prepared
  std::vector<ListedCall> listed;
  LogPassFindings findings;
  Status status;  // the pass's own failure
};

// What the main thread found for a node ahead of its turn.
struct PreparedNode {
  std::optional<Result<std::optional<std::string>>> log_name;  // the search for the log
  std::shared_ptr<PassAhead> pass;                             // none: the pass is made at the turn
};

// Reads the switched-on nodes' logs ahead of their turns, a window of nodes
// at a time, in node order. The main thread alone uses the file system: it
// searches and opens each log; the workers only read the open file and parse
// it. A pass is used at the node's turn only when the node's own record read
// gives the cut-off it started from; otherwise the turn reads the log itself,
// so whatever a pass ahead met, the run shows and writes what reading the
// logs one after the other would.
class LogPassesAhead {
 public:
  // Without a pool, or with the records unknown, every pass is made at its turn.
  LogPassesAhead(FileSystem& files, const ActivityLabels& labels, NodeRecordsAhead records, std::string home_dir,
                 const NodeSwitchBlock& switches, bool act_log, bool listing, TaskPool* pool, PassBufferStore& store)
      : files_(files), labels_(labels), store_(store), records_(std::move(records)), home_dir_(std::move(home_dir)),
        switches_(switches), act_log_(act_log), listing_(listing),
        pool_(records_.known() && pool != nullptr && pool->size() > 0 ? pool : nullptr),
        window_(pool_ != nullptr ? pool_->size() + 2 : 0) {}
  ~LogPassesAhead() {
    // A pass still queued or running reads the labels and the buffers.
    for (const std::weak_ptr<PassAhead>& given : given_) {
      if (const std::shared_ptr<PassAhead> pass = given.lock()) pool_->WaitAndDrop(*pass);
    }
  }
  LogPassesAhead(const LogPassesAhead&) = delete;
  LogPassesAhead& operator=(const LogPassesAhead&) = delete;

  // The node's turn: what was found for it, the nodes after it being
  // prepared up to the window.
  PreparedNode Turn(int node) {
    Refill();
    PreparedNode prepared = std::move(prepared_[static_cast<std::size_t>(node - 1)]);
    if (prepared.pass != nullptr) --in_window_;
    if (!prepared.log_name) prepared.log_name = files_.Search(LogSearchPath(node));
    Refill();
    return prepared;
  }

  // Waits for the pass; gives it when it started from the run record's
  // cut-off, else nothing.
  const PassAhead* Finished(const std::shared_ptr<PassAhead>& pass, const NodeStats& run) {
    if (pass == nullptr) return nullptr;
    pool_->Wait(*pass);
    if (pass->start.first_call != run.first_call || pass->start.last_call != run.last_call) return nullptr;
    return pass.get();
  }

 private:
  std::string LogSearchPath(int node) const {
    return home_dir_ + std::string(kActivityLogPrefix) + ZeroPadded(static_cast<std::uint64_t>(node), 3);
  }

  void Refill() {
    if (pool_ == nullptr) return;
    for (; next_ <= kNodeCount && in_window_ < window_; ++next_) {
      if (switches_[static_cast<std::size_t>(next_ - 1)] == 0) continue;
      Prepare(next_, prepared_[static_cast<std::size_t>(next_ - 1)]);
    }
  }

  void Prepare(int node, PreparedNode& prepared) {
    prepared.log_name = files_.Search(LogSearchPath(node));
    const Result<std::optional<std::string>>& name = *prepared.log_name;
    if (!name.ok() || !name.value()) return;
    const std::optional<NodeStats> stored = records_.Record(node);
    if (!stored && act_log_) return;  // reported missing at the turn; its log is not read

    auto pass = std::make_shared<PassAhead>(labels_, listing_, store_);
    pass->node = node;
    pass->start.first_call = stored ? stored->first_call : 0;
    pass->start.last_call = stored ? stored->last_call : 0;
    pass->run = pass->start;
    Result<std::unique_ptr<File>> log = files_.OpenHostFile(home_dir_ + *name.value());
    prepared.pass = pass;
    ++in_window_;
    if (!log.ok()) {
      pass->status = log.status();
      TaskPool::MarkDone(*pass);
      return;
    }
    pass->log = std::move(log).value();
    pass->block = store_.TakeBlock();
    given_.push_back(pass);
    pool_->Submit(std::move(pass));
  }

  FileSystem& files_;
  const ActivityLabels& labels_;
  PassBufferStore& store_;
  const NodeRecordsAhead records_;
  const std::string home_dir_;
  const NodeSwitchBlock& switches_;
  const bool act_log_;
  const bool listing_;
  TaskPool* const pool_;
  const std::size_t window_;

  std::array<PreparedNode, kNodeCount> prepared_{};
  int next_ = 1;               // the next node to prepare
  // Passes prepared and not yet taken: each holds an open log and, when done,
  // its listed calls, so the window keeps the workers busy and no more.
  std::size_t in_window_ = 0;
  std::vector<std::weak_ptr<PassAhead>> given_;  // every pass given to the workers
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

// Puts the calls listed by passes made ahead into the caller list, node after
// node: the main thread takes the room for a node's calls in the list, in
// node order, and the pool's workers, when there is a pool, copy the calls
// into it while the main thread goes on with the next nodes. Nothing reads
// the list before Finish.
class CallerListFiller {
 public:
  CallerListFiller(CallerList* callers, TaskPool* pool)
      : callers_(callers), pool_(pool), max_pending_(pool != nullptr ? pool->size() : 0) {}
  ~CallerListFiller() {
    // The run already ends with an earlier failure.
    for (const auto& job : pending_) pool_->WaitAndDrop(*job);
  }
  CallerListFiller(const CallerListFiller&) = delete;
  CallerListFiller& operator=(const CallerListFiller&) = delete;

  CallerList* callers() const { return callers_; }

  void Add(std::shared_ptr<PassAhead> pass) {
    if (callers_ == nullptr) return;
    std::vector<CallerList::Room> rooms = callers_->Reserve(pass->listed.size());
    auto job = std::make_shared<Insertion>(std::move(rooms), std::move(pass));
    if (pool_ == nullptr) {
      job->Run();
      return;
    }
    pool_->Submit(job);
    pending_.push_back(std::move(job));
    // Passes waiting here hold their calls: not too many.
    while (pending_.size() > max_pending_) WaitOldest();
  }

  // Waits until every call added is in the list.
  void Finish() {
    while (!pending_.empty()) WaitOldest();
  }

 private:
  struct Insertion : TaskPool::Job {
    Insertion(std::vector<CallerList::Room> rooms, std::shared_ptr<PassAhead> pass)
        : rooms(std::move(rooms)), pass(std::move(pass)) {}
    void Run() override {
      const std::vector<ListedCall>& calls = pass->listed;
      std::size_t next = 0;
      for (const CallerList::Room& room : rooms) {
        for (std::size_t place = 0; place < room.count(); ++place, ++next) {
          room.Put(place, calls[next].time, calls[next].entry);
        }
      }
      pass.reset();
    }
    std::vector<CallerList::Room> rooms;
    std::shared_ptr<PassAhead> pass;
  };

  void WaitOldest() {
    const std::shared_ptr<Insertion> job = std::move(pending_.front());
    pending_.pop_front();
    pool_->Wait(*job);
  }

  CallerList* const callers_;
  TaskPool* const pool_;
  const std::size_t max_pending_;
  std::deque<std::shared_ptr<Insertion>> pending_;
};

// The node's log pass at its turn: the one made ahead when it started from
// the run record's cut-off, else one made now.
Status NodeLogPass(ReportServices& services, LogPassesAhead& ahead, const std::shared_ptr<PassAhead>& pass,
                   const NodePaths& paths, const ActivityLabels& labels, NodeStats& run, int node,
                   CallerListFiller& filler, LogPassFindings& findings) {
  const PassAhead* made = ahead.Finished(pass, run);
  if (made == nullptr) {
    filler.Finish();  // the calls go into the list in node order
    return RunLogPass(services.files, paths.log, labels, run, node, filler.callers(), &findings);
  }
  QX_TRY(made->status);
  run = made->run;
  findings = made->findings;
  filler.Add(pass);
  return Status::Ok();
}

// One node's pass.
Result<NodeOutcome> ProcessNode(ReportServices& services, LogPassesAhead& ahead,
                                const std::shared_ptr<PassAhead>& pass, const NodePaths& paths,
                                const ActivityLabels& labels, NodeStats& history, NodeStats& run, int node,
                                CallerListFiller& filler, bool act_log) {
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
    QX_TRY(NodeLogPass(services, ahead, pass, paths, labels, run, node, filler, outcome.findings));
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
    QX_TRY(NodeLogPass(services, ahead, pass, paths, labels, run, node, filler, outcome.findings));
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

  // Without workers the logs are read at the nodes' turns; with them, ahead.
  const unsigned workers = static_cast<unsigned>(services.workers.count());

  NodeRecordsAhead records;
  QX_ASSIGN_OR_RETURN(const ActivityLabels labels,
                      ReadActivityLabels(services.files, settings_path, workers > 0 ? &records : nullptr));
  NodeStats run_totals;
  NodeStats history_totals;
  int node_count = 0;
  // Only the who-called bulletin reads the list of calls.
  std::optional<CallerList> callers;
  if (request.who_yest) callers.emplace();

  PassBufferStore buffers;
  TaskPool* const workers_pool = services.workers.pool();
  LogPassesAhead ahead(services.files, labels, std::move(records), home_dir, request.node_switches, act_log,
                       request.who_yest, workers_pool, buffers);
  CallerListFiller filler(callers ? &*callers : nullptr, workers_pool);

  for (int node = 1; node <= kNodeCount; ++node) {
    if (request.node_switches[node - 1] == 0) continue;
    const std::string number = ZeroPadded(node, 3);
    QX_TRY(services.console.WriteLine("Processing Node " + number));
    PreparedNode prepared = ahead.Turn(node);
    QX_ASSIGN_OR_RETURN(const std::optional<std::string> log_name, std::move(*prepared.log_name));
    if (!log_name) {
      // The node is skipped; a node switched on is meant to have a log.
      const std::string log_searched = home_dir + std::string(kActivityLogPrefix) + number;
      const Result<std::string> host_path = services.files.HostPathOf(log_searched);
      services.report.Warn("node " + number + ": skipped, no activity log " + log_searched,
                           host_path.ok() ? host_path.value() : std::string());
      continue;
    }

    NodeStats run;
    NodeStats history;
    const NodePaths paths{settings_path, home_dir + *log_name, bulletin_prefix + number + ".BBS"};
    QX_ASSIGN_OR_RETURN(const NodeOutcome outcome, ProcessNode(services, ahead, prepared.pass, paths, labels,
                                                               history, run, node, filler, act_log));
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
  filler.Finish();
  if (callers) {
    QX_ASSIGN_OR_RETURN(const std::uint64_t bytes,
                        WriteWhoCalledBulletin(services.files, *callers, who_called_path, workers_pool));
    services.report.BulletinWritten(who_called_path, bytes);
  }
  return Status::Ok();
}

}  // namespace quorix
