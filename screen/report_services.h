// What a report generator is handed besides its arguments: the file
// services, the console (its scan window is current), the clock, the run's
// report for the log and the run's workers.
#pragma once

#include "files/clock.h"
#include "files/file_system.h"
#include "screen/console.h"
#include "screen/run_report.h"
#include "work/workers.h"

namespace quorix {

struct ReportServices {
  FileSystem& files;
  Console& console;
  Clock& clock;
  RunReport& report = SilentRunReport();
  Workers workers{};  // none: everything runs on the run's thread
};

}  // namespace quorix
