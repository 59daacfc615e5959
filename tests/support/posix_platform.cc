#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/platform.h"

namespace quorix::testing {

int RunProgram(const std::string& program, const std::string& log_path) {
  const std::string command = "'" + program + "' > '" + log_path + "' 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quorix::testing
