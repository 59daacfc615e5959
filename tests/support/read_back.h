// What a test wrote to a stream (a std::tmpfile standing in for a log or
// standard error), read back from its start.
#pragma once

#include <cstdio>
#include <string>

namespace quorix::testing {

inline std::string ReadBack(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

}  // namespace quorix::testing
