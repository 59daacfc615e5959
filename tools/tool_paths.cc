#include "tools/tool_paths.h"

#include "files/posix_file_system.h"

namespace quorix::tools {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A directory may be written with a separator at its end ("OUT\"); the
// resolver takes such a path as naming no file, so the separator goes.
std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && IsSeparator(path.back()) && path[path.size() - 2] != ':') path.remove_suffix(1);
  return path;
}

}  // namespace

Result<std::string> ExistingHostPath(std::string_view path, const DriveTable& drives) {
  QX_ASSIGN_OR_RETURN(ResolvedPath resolved, ResolveDosPath(WithoutTrailingSeparators(path), drives, PathUse::kOpen));
  return resolved.host_path;
}

Result<std::string> NewHostPath(std::string_view path, const DriveTable& drives) {
  const std::string_view trimmed = WithoutTrailingSeparators(path);
  auto resolved = ResolveDosPath(trimmed, drives, PathUse::kCreate);
  if (resolved.ok()) return resolved.value().host_path;
  if (resolved.error().code != kPathNotFound) return resolved.error();
  // A directory on the way is missing: resolve the part that exists and keep
  // the rest as written, with "/" between its components.
  std::size_t cut = trimmed.size();
  while (cut > 0) {
    --cut;
    while (cut > 0 && !IsSeparator(trimmed[cut])) --cut;
    if (cut == 0) break;
    const auto parent = ResolveDosPath(trimmed.substr(0, cut), drives, PathUse::kOpen);
    if (parent.ok()) {
      std::string host = parent.value().host_path;
      for (const char c : trimmed.substr(cut)) host.push_back(IsSeparator(c) ? '/' : c);
      return host;
    }
  }
  if (trimmed.size() >= 2 && trimmed[1] == ':') return resolved.error();  // an unmapped drive
  std::string host;
  for (const char c : trimmed) host.push_back(IsSeparator(c) ? '/' : c);
  return host;
}

}  // namespace quorix::tools
