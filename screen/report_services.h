// What a report generator is handed besides its arguments: the file
// services, the console (its scan window is current) and the clock.
#pragma once

#include "common/clock.h"
#include "common/file_system.h"
#include "screen/console.h"

namespace quorix {

struct ReportServices {
  FileSystem& files;
  Console& console;
  Clock& clock;
};

}  // namespace quorix
