// Splitting a DOS path into directory, name and extension, as DOS file
// services do.
#pragma once

#include <string>
#include <string_view>

namespace quorix {

struct DosPathParts {
  std::string directory;  // up to and including the last "\", "/" or ":"
  std::string name;       // up to its first ".", first 8 characters
  std::string extension;  // from that "." on, dot included, first 4 characters
};

DosPathParts SplitDosPath(std::string_view path);

}  // namespace quorix
