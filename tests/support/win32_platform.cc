#include <cstdlib>

#include "tests/support/platform.h"

namespace quorix::testing {

// cmd.exe keeps the quotes of a command line that starts with a quoted program.
int RunProgram(const std::string& program, const std::string& log_path) {
  const std::string command = "\"\"" + program + "\" > \"" + log_path + "\" 2>&1\"";
  return std::system(command.c_str());
}

}  // namespace quorix::testing
