// The run record ("quorix-run/1"): each committed run's figures as one line
// of runs.jsonl, and the last run in full (with its calls) as last-run.json.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/local_time.h"
#include "records/packed_datetime.h"
#include "screen/run_record.h"
#include "screen/run_report.h"
#include "text/status.h"

namespace quorix {

inline constexpr std::string_view kRunRecordSchema = "quorix-run/1";
inline constexpr std::string_view kRunsFileName = "runs.jsonl";
inline constexpr std::string_view kLastRunFileName = "last-run.json";

// What the run knows of itself besides the reports' figures.
struct RunContext {
  LocalTimestamp started;           // the run's start, local time
  std::string time_zone;            // the zone's name (host text)
  CalendarDate date;                // the run's local date
  std::string bbs;                  // the host's system name (code page 437)
  std::vector<std::string> reports;  // the switched-on reports' names, in their order
};

// The run's object on one line, compact, without "calls" and without the
// line's end.
std::string RunLine(const RunContext& context, const RunRecord& record);

// The run's object with "calls" after "top", and a line end: given to `put`
// in pieces of about 1 MiB, the first failure ending it.
Status WriteLastRun(const RunContext& context, const RunRecord& record,
                    const std::function<Status(std::string_view)>& put);
// The same as one text.
std::string LastRunText(const RunContext& context, const RunRecord& record);

// The lines of an earlier runs.jsonl to keep, each ending in '\n': a line
// that does not parse (the last one cut short while the file was copied, a
// disk that filled) is skipped with a warning naming the file's host path.
// Empty lines are dropped.
std::string KeptRunLines(std::string_view text, RunReport& report, std::string_view host_path);

}  // namespace quorix
