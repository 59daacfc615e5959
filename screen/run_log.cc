/*
 * Turns what a run reports about itself into log lines and warnings. RunStarted and RunEnded frame
 * the run; between them SectionStarted empties the tallies and the bulletin list, Add and
 * BulletinWritten fill them, and SectionEnded makes one line of them. Lines go through PutLine and
 * warnings through PutWarning, and both are handed to the same holder while it is holding.
 * Bulletin and warning counts run on across sections for the closing line.
 */
#include "screen/run_log.h"

#include <cstring>

#include "text/cp437.h"
#include "files/held_effects.h"
#include "text/text.h"
#include "quorix_version.h"

namespace quorix {

namespace {

// Node bulletins beyond this many are shown as one range.
constexpr std::size_t kNodeBulletinsListed = 3;

std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string Bytes(std::uint64_t bytes) { return Counted(bytes, "byte", "bytes"); }

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

class SilentReport : public RunReport {
 public:
  void Add(Tally, std::uint64_t) override {}
  void BulletinWritten(std::string_view, std::uint64_t, bool) override {}
  void Warn(std::string_view, std::string_view) override {}
};


}  // namespace

// One object, built at the first call, serves every caller; it has no fields, so nothing passes
// between them.
RunReport& SilentRunReport() {
  static SilentReport report;
  return report;
}

// Null is tested before the first character is read. The match is exact, so "Trace" gives nothing.
std::optional<LogDetail> ParseLogDetail(const char* value) {
  if (value == nullptr || *value == '\0' || std::strcmp(value, "concise") == 0) return LogDetail::kConcise;
  if (std::strcmp(value, "trace") == 0) return LogDetail::kTrace;
  return std::nullopt;
}

std::string FormatDuration(std::chrono::milliseconds duration) {
  const std::int64_t ms = duration.count() < 0 ? 0 : duration.count();
  if (ms < 60'000) {
    const std::int64_t tenths = (ms + 50) / 100;
    // Rounding can reach a full minute: 59,949 ms gives 599 tenths, "59.9 s", but 59,950 ms gives
    // 600 and falls through to "1 min 00 s" instead of "60.0 s".
    if (tenths < 600) return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
  }
  const std::int64_t seconds = (ms + 500) / 1000;
  if (seconds < 3600) {
    return std::to_string(seconds / 60) + " min " + ZeroPadded(static_cast<std::uint64_t>(seconds % 60), 2) + " s";
  }
  // Rounded again from whole seconds: 3,599,500 ms becomes 3600 s, then 60 minutes, "1 h 00 min".
  const std::int64_t minutes = (seconds + 30) / 60;
  return std::to_string(minutes / 60) + " h " + ZeroPadded(static_cast<std::uint64_t>(minutes % 60), 2) + " min";
}

RunLog::RunLog(Clock& clock, const RunLogStreams& streams) : clock_(clock), streams_(streams) {
  run_start_ = clock_.SteadyNow();
}

// Without a stream the line is dropped and counts as written. A held line keeps a pointer to this
// log, which must still exist when the line is written.
Status RunLog::PutLine(const std::string& utf8) {
  if (streams_.lines == nullptr) return Status::Ok();
  std::string line = utf8 + "\n";
  if (streams_.held != nullptr && streams_.held->holding()) {
    // Taken before the call, since the lambda moves the line out and the order in which arguments
    // are evaluated is not fixed.
    const std::size_t bytes = line.size();
    return streams_.held->DoOrHold([this, line = std::move(line)] { return WriteLine(line); }, {}, bytes);
  }
  return WriteLine(line);
}

Status RunLog::WriteLine(const std::string& line) {
  // Flushed line by line, so a failure that buffering would hide is returned with the line that
  // met it.
  if (std::fwrite(line.data(), 1, line.size(), streams_.lines) != line.size() ||
      std::fflush(streams_.lines) != 0) {
    return MakeDosError(kScreenWriteFailed, "writing to", "the screen");
  }
  return Status::Ok();
}

void RunLog::PutWarning(const std::string& utf8) {
  if (streams_.warnings == nullptr) return;
  if (streams_.held != nullptr && streams_.held->holding()) {
    (void)streams_.held->DoOrHold([this, utf8] { WriteWarning(utf8); return Status::Ok(); }, {}, utf8.size());
    return;
  }
  WriteWarning(utf8);
}

void RunLog::WriteWarning(const std::string& utf8) {
  // Lines still buffered for the log go first, so a merged cron log keeps its order.
  if (streams_.lines != nullptr) (void)std::fflush(streams_.lines);
  // Standard error has nowhere to report its own failure.
  (void)std::fputs(("quorix: warning: " + utf8 + "\n").c_str(), streams_.warnings);
  (void)std::fflush(streams_.warnings);
}

Status RunLog::RunStarted(std::string_view settings_path, std::string_view host_path) {
  // Replaces the constructor's start time, so that time spent between the two is not counted in
  // the total.
  run_start_ = clock_.SteadyNow();
  std::string line = FormatIso8601(clock_.LocalNow()) + " Quorix " + std::string(kVersion) +
                     (dry_run_ ? " starts a dry run (nothing is changed) with settings file "
                               : " starts with settings file ") +
                     Cp437ToUtf8(settings_path);
  if (!host_path.empty()) line += " (" + SafeHostText(host_path) + ")";
  return PutLine(line);
}

void RunLog::SectionStarted(std::string_view title) {
  section_title_ = std::string(title);
  tallies_ = {};
  written_.clear();
  section_start_ = clock_.SteadyNow();
}

void RunLog::Add(Tally tally, std::uint64_t amount) {
  auto& value = tallies_[static_cast<std::size_t>(tally)];
  // The first amount sets the tally even when it is 0, so "0 new users" is shown, while a tally
  // never added to is left out.
  value = value.value_or(0) + amount;
}

void RunLog::BulletinWritten(std::string_view path, std::uint64_t bytes, bool node_bulletin) {
  written_.push_back(Written{std::string(path), bytes, node_bulletin});
  ++bulletins_in_run_;
}

void RunLog::Warn(std::string_view text, std::string_view host_path) {
  // Counted at once, even when held, so the closing line includes warnings not yet shown.
  ++warning_count_;
  std::string line = Cp437ToUtf8(text);
  if (!host_path.empty()) line += " (" + SafeHostText(host_path) + ")";
  if (streams_.hold_warnings) {
    held_warnings_.push_back(std::move(line));
  } else {
    PutWarning(line);
  }
}

void RunLog::Note(std::string_view text) { (void)PutLine(SafeHostText(text)); }

void RunLog::ReleaseWarnings() {
  for (const std::string& line : held_warnings_) PutWarning(line);
  // Emptied so that a second call does not repeat them.
  held_warnings_.clear();
}

std::string RunLog::WrittenList() const {
  std::vector<const Written*> nodes;
  std::uint64_t node_bytes = 0;
  for (const Written& w : written_) {
    if (!w.node_bulletin) continue;
    nodes.push_back(&w);
    node_bytes += w.bytes;
  }
  // Four node bulletins of 100 bytes each become one entry, "4 node bulletins A to D (400 bytes)",
  // at the place of the first; A and D are the first and last written. Three are still listed
  // singly.
  const bool as_range = nodes.size() > kNodeBulletinsListed;
  std::vector<std::string> shown;
  for (const Written& w : written_) {
    if (!as_range || !w.node_bulletin) {
      shown.push_back(Cp437ToUtf8(w.path) + " (" + Bytes(w.bytes) + ")");
    } else if (&w == nodes.front()) {
      shown.push_back(std::to_string(nodes.size()) + " node bulletins " + Cp437ToUtf8(w.path) + " to " +
                      Cp437ToUtf8(nodes.back()->path) + " (" + Bytes(node_bytes) + ")");
    }
  }
  if (dry_run_) return shown.empty() ? "no bulletin would be written" : "would write " + Joined(shown);
  return shown.empty() ? "no bulletin written" : "wrote " + Joined(shown);
}

Status RunLog::SectionEnded() {
  const auto tally = [&](Tally t) { return tallies_[static_cast<std::size_t>(t)]; };
  std::vector<std::string> counts;
  if (auto n = tally(Tally::kUsersRanked)) counts.push_back(Counted(*n, "user ranked", "users ranked"));
  if (auto n = tally(Tally::kNodesProcessed)) counts.push_back(Counted(*n, "node processed", "nodes processed"));
  if (auto n = tally(Tally::kCallsCounted)) counts.push_back(Counted(*n, "call counted", "calls counted"));
  if (auto n = tally(Tally::kNewUsers)) counts.push_back(Counted(*n, "new user", "new users"));
  // Areas are named only along with files: 12 and 3 give "12 files listed in 3 areas", and an area
  // tally alone is not shown.
  if (auto n = tally(Tally::kFilesListed)) {
    std::string files = Counted(*n, "file listed", "files listed");
    if (auto areas = tally(Tally::kAreasListed)) files += " in " + Counted(*areas, "area", "areas");
    counts.push_back(std::move(files));
  }
  std::string line = section_title_ + ": ";
  if (!counts.empty()) line += Joined(counts) + "; ";
  line += WrittenList() + "; took " + FormatDuration(clock_.SteadyNow() - section_start_);
  return PutLine(line);
}

// Held warnings are counted here but not written; that takes ReleaseWarnings.
Status RunLog::RunEnded() {
  const std::chrono::milliseconds total = clock_.SteadyNow() - run_start_;
  return PutLine(FormatIso8601(clock_.LocalNow()) + " Quorix " + std::string(kVersion) + " done in " +
                 FormatDuration(total) + ": " + Counted(bulletins_in_run_, "bulletin", "bulletins") +
                 (dry_run_ ? " would be written (nothing changed), " : " written, ") +
                 (warning_count_ == 0 ? std::string("no warnings") : Counted(warning_count_, "warning", "warnings")));
}

}  // namespace quorix
