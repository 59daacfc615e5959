// What a report generator is handed besides its arguments: the file
// services, the console (its scan window is current), the clock, the run's
// report for the log, the run's workers and, with --history, the run's record.
#pragma once

#include "files/clock.h"
#include "files/file_system.h"
#include "screen/console.h"
#include "screen/run_record.h"
#include "screen/run_report.h"
#include "work/workers.h"

namespace quorix {

struct ReportServices {
  FileSystem& files;
  Console& console;
  Clock& clock;
  RunReport& report = SilentRunReport();
  Workers workers{};  // none: everything runs on the run's thread
  RunRecord* record = nullptr;  // none: no record is kept, and nothing is gathered for one
};

}  // namespace quorix
