// What a test needs to know of the platform it runs on. The build picks the
// platform's side (posix_platform.cc or win32_platform.cc).
#pragma once

#include <string>

namespace quorix::testing {

// Windows, where DOS paths are the system's own and letter case is folded by
// the file system; tests that only make sense on one side skip on the other.
inline constexpr bool kOnWindows = QUORIX_TESTS_ON_WINDOWS;

// Runs a program with its standard output and error going to a log file;
// gives its exit code, or -1 when it did not end by itself.
int RunProgram(const std::string& program, const std::string& log_path);

}  // namespace quorix::testing
