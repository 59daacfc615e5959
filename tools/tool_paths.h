// Paths as the tools take them: like quorix, a path may be DOS-style
// ("C:\BBS\OUT", with QUORIX_DRIVE_C mapping the drive) and its components
// are found ignoring letter case, so "out\act000.bbs" finds OUT/ACT000.BBS.
// The platform's side: tool_paths.cc on POSIX, win32_tool_paths.cc on Windows.
#pragma once

#include <string>
#include <string_view>

#include "files/native_file_system.h"
#include "text/status.h"

namespace quorix::tools {

// The host path of an existing file or directory; 2 or 3 when it is missing.
Result<std::string> ExistingHostPath(std::string_view path, const DriveTable& drives = EnvironmentDriveTable());

// The host path at which to create a file or directory: existing directories
// on the way are found ignoring case, and an existing entry of the name in
// any letter case is the one replaced. Missing directories on the way stay as
// written, to be made by the caller.
Result<std::string> NewHostPath(std::string_view path, const DriveTable& drives = EnvironmentDriveTable());

}  // namespace quorix::tools
