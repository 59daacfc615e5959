// What the site and the viewer ask of the system: a file's time of last
// change, local time, and a number of this process for temporary names.
#pragma once

#include <ctime>
#include <string>

#include "text/status.h"

namespace quorix::tools {

// The time of the file's last change (a host path).
Result<std::time_t> ModifiedTime(const std::string& host_path);

// The time in the local zone; all zeros when the system cannot tell it.
std::tm LocalTime(std::time_t time);

unsigned long ProcessId();

}  // namespace quorix::tools
