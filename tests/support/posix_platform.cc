/*
 * Starts the program through std::system, with its streams redirected in the shell command.
 */
#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/platform.h"

namespace quorix::testing {

int RunProgram(const std::string& program, const std::string& arguments, const std::string& out_path,
               const std::string& err_path) {
  const std::string errors = err_path.empty() ? "2>&1" : "2>'" + err_path + "'";
  // `2>&1` must come after the redirection of standard output, because the shell applies
  // redirections from left to right.
  const std::string command = "'" + program + "' " + arguments + " </dev/null >'" + out_path + "' " + errors;
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quorix::testing
