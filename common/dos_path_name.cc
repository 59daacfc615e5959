/*
 * Cuts a DOS path after its last separator or colon, then cuts the rest at its first dot and
 * shortens both pieces.
 */
#include "common/dos_path_name.h"

#include "common/fixed_string.h"

namespace quorix {

DosPathParts SplitDosPath(std::string_view path) {
  DosPathParts parts;
  const auto last = path.find_last_of("\\/:");
  const std::size_t name_start = last == std::string_view::npos ? 0 : last + 1;
  parts.directory = std::string(path.substr(0, name_start));
  const std::string_view rest = path.substr(name_start);
  const auto dot = rest.find('.');
  parts.name = CutTo(rest.substr(0, dot), 8);
  // The first dot decides, so "A.TAR.GZ" gives ".TAR".
  if (dot != std::string_view::npos) parts.extension = CutTo(rest.substr(dot), 4);
  return parts;
}

}  // namespace quorix
