// What a test needs to know of the platform it runs on. The build picks the
// platform's side (posix_platform.cc or win32_platform.cc).
#pragma once

#include <string>

namespace quorix::testing {

// Windows, where DOS paths are the system's own and letter case is folded by
// the file system; tests that only make sense on one side skip on the other.
inline constexpr bool kOnWindows = QUORIX_TESTS_ON_WINDOWS;

// Runs `program arguments` in the current directory with an empty standard
// input, standard output going to `out_path` and standard error to
// `err_path` (or to `out_path` as well when that is empty). Gives the exit
// code, or -1 when the program did not end by itself.
int RunProgram(const std::string& program, const std::string& arguments, const std::string& out_path,
               const std::string& err_path = {});

}  // namespace quorix::testing
