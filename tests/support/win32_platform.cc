#include <cstdlib>

#include "tests/support/platform.h"

namespace quorix::testing {

// cmd.exe drops the first and last quote of a command line that holds more
// than two; the outer pair keeps the inner ones as written.
int RunProgram(const std::string& program, const std::string& arguments, const std::string& out_path,
               const std::string& err_path) {
  const std::string errors = err_path.empty() ? "2>&1" : "2>\"" + err_path + "\"";
  const std::string command =
      "\"\"" + program + "\" " + arguments + " <NUL >\"" + out_path + "\" " + errors + "\"";
  return std::system(command.c_str());
}

}  // namespace quorix::testing
