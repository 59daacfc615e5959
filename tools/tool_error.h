// Errors of the operator tools travel as DosError values like the program's.
// A file error carries its DOS number; a refused value (code 0) names the
// field or key it concerns, so the message says what to fix.
#pragma once

#include <string>
#include <string_view>

#include "text/status.h"

namespace quorix::tools {

inline constexpr int kInvalidValue = 0;
// A mistake in what was typed on the command line (an unknown setting, an
// assignment without "="): shown as a refused value, ending the tool with 2.
inline constexpr int kCommandLineMistake = -1;

inline DosError InvalidValue(std::string_view where, std::string_view what) {
  return MakeDosError(kInvalidValue, "", std::string(where), std::string(what));
}

inline DosError CommandLineMistake(std::string_view where, std::string_view what) {
  return MakeDosError(kCommandLineMistake, "", std::string(where), std::string(what));
}

// "paths.HomeDir: ... longer than the field's 67" for a refused value,
// "creating S.CFG: access denied: the file exists ..." for a file error.
inline std::string Describe(const DosError& error) {
  if (error.code != kInvalidValue && error.code != kCommandLineMistake) {
    std::string text = error.operation.empty() ? error.path : error.operation + " " + error.path;
    text += ": " + std::string(DosErrorMeaning(error.code));
    if (!error.detail.empty()) text += ": " + error.detail;
    return text;
  }
  if (error.path.empty()) return error.detail;
  return error.path + ": " + error.detail;
}

}  // namespace quorix::tools
