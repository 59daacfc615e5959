// The Windows side of the tools' paths: the system finds names ignoring
// letter case itself, so a path is used as written, but for a drive letter
// whose QUORIX_DRIVE_<LETTER> is set, which is mapped as quorix maps it.
#include <windows.h>

#include "files/dos_path.h"
#include "files/win32_file_system.h"
#include "tools/tool_paths.h"

namespace quorix::tools {

namespace {

// A directory may be written with a separator at its end ("OUT\").
std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && IsDosSeparator(path.back()) && path[path.size() - 2] != ':') path.remove_suffix(1);
  return path;
}

// The tools take their paths from the command line, in the system's ANSI code page.
std::string MappedPath(std::string_view path, const DriveTable& drives) {
  const ParsedDosPath parsed = ParseDosPath(path);
  if (parsed.drive && drives) {
    if (const auto mapped = drives(*parsed.drive); mapped && !mapped->empty()) {
      std::string host = *mapped;
      std::string_view rest = path.substr(2);
      while (!rest.empty() && IsDosSeparator(rest.front())) rest.remove_prefix(1);
      if (!IsDosSeparator(host.back())) host.push_back('\\');
      return host + std::string(rest);
    }
  }
  return std::string(path);
}

}  // namespace

Result<std::string> ExistingHostPath(std::string_view path, const DriveTable& drives) {
  const std::string host = MappedPath(WithoutTrailingSeparators(path), drives);
  if (::GetFileAttributesA(host.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return MakeDosError(DosErrorOfWin32Error(::GetLastError()), "opening", std::string(path));
  }
  return host;
}

Result<std::string> NewHostPath(std::string_view path, const DriveTable& drives) {
  return MappedPath(WithoutTrailingSeparators(path), drives);
}

}  // namespace quorix::tools
