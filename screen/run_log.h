// The run's log for cron mail and the journal: one line when the run starts,
// one line per report generator when it returns (what it did, in numbers,
// and how long it took), one closing line with the total time; warnings one
// line each on standard error. Plain UTF-8 without control characters, times
// in ISO 8601 local time. It knows nothing of the terminal, so every console
// back end (the POSIX terminal, a Windows console, the plain log) shares it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/clock.h"
#include "text/status.h"
#include "screen/run_report.h"

namespace quorix {

// How much the plain log shows: the concise account, or also every line the
// window would show (QUORIX_LOG=trace).
enum class LogDetail { kConcise, kTrace };

// The value of QUORIX_LOG: unset or empty is concise; nothing for a value
// that is not known.
std::optional<LogDetail> ParseLogDetail(const char* value);

class HeldEffects;

struct RunLogStreams {
  std::FILE* lines = nullptr;     // the run's lines; none when the window shows the run
  std::FILE* warnings = nullptr;  // standard error
  bool hold_warnings = false;     // keep them until the run ends: the window holds the terminal
  HeldEffects* held = nullptr;    // lines and warnings wait there behind bulletins being flushed
};

class RunLog : public RunReport {
 public:
  RunLog(Clock& clock, const RunLogStreams& streams);

  // The start line: version, the settings file as named and where it lies on
  // the host, the local date and time.
  Status RunStarted(std::string_view settings_path, std::string_view host_path);
  // A generator is about to run; the title names its reports ("Top Up/Dn, Top Call").
  void SectionStarted(std::string_view title);
  // The generator has returned: its line.
  Status SectionEnded();
  // The closing line with the total time.
  Status RunEnded();
  // Writes warnings held back until now.
  void ReleaseWarnings();
  // A line of its own in the log, for what the run did besides its reports.
  void Note(std::string_view text);
  // The run commits nothing: the log says what it would have written.
  void set_dry_run() { dry_run_ = true; }

  void Add(Tally tally, std::uint64_t amount) override;
  void BulletinWritten(std::string_view path, std::uint64_t bytes, bool node_bulletin) override;
  void Warn(std::string_view text, std::string_view host_path) override;

  int warning_count() const { return warning_count_; }

 private:
  struct Written {
    std::string path;
    std::uint64_t bytes = 0;
    bool node_bulletin = false;
  };

  // The section's bulletins with their sizes, a long node series as one range.
  std::string WrittenList() const;
  Status PutLine(const std::string& utf8);
  Status WriteLine(const std::string& line);
  void PutWarning(const std::string& utf8);
  void WriteWarning(const std::string& utf8);

  Clock& clock_;
  RunLogStreams streams_;
  std::chrono::milliseconds run_start_{0};
  std::chrono::milliseconds section_start_{0};
  std::string section_title_;
  std::array<std::optional<std::uint64_t>, kTallyCount> tallies_{};
  std::vector<Written> written_;
  std::uint64_t bulletins_in_run_ = 0;
  int warning_count_ = 0;
  std::vector<std::string> held_warnings_;
  bool dry_run_ = false;
};

// "0.4 s", "59.9 s", "3 min 12 s", "1 h 05 min".
std::string FormatDuration(std::chrono::milliseconds duration);

}  // namespace quorix
