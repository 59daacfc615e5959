/*
 * Judges the path values held in the raw bytes of a settings file, without changing them. Both
 * checks walk SettingNames(), keep the fields that matter to them and differ from `before`, and
 * read each value through Stored. CheckDirectoryFields stops at the first bad value with an error,
 * while MissingFolderWarnings goes through all of them and groups its findings by folder.
 */
#include "tools/settings_checks.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "text/cp437.h"
#include "files/dos_path.h"
#include "text/fixed_string.h"
#include "text/text.h"
#include "tools/settings_fields.h"
#include "tools/tool_error.h"
#include "tools/tool_paths.h"

namespace quorix::tools {

namespace {

bool IsDirectoryField(const SettingName& name) { return name.field == "HomeDir" || name.field == "ActivityDir"; }
// ActivityPrefix sits in the paths section but names no folder, so it is left out of the folder
// search.
bool IsPathField(const SettingName& name) { return name.section == "paths" && name.field != "ActivityPrefix"; }

// The field's stored characters (code page 437), or nothing when the file
// does not hold it with a valid length.
std::optional<std::string> Stored(std::span<const std::byte> file, const SettingName& name) {
  const std::size_t offset = SettingOffset(name, 0);
  const std::size_t capacity = LayoutField(name).capacity;
  // The field is a length byte followed by `capacity` characters, and all of it must be present
  // even for a short text: capacity 8 needs 9 bytes from the offset on.
  if (file.size() < offset + capacity + 1) return std::nullopt;
  const auto length = static_cast<std::size_t>(file[offset]);
  if (length > capacity) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(file.data() + offset + 1), length);
}

bool Changed(std::span<const std::byte> file, std::span<const std::byte> before, const SettingName& name) {
  // Only the characters in use are compared, so leftover bytes behind a shorter text make no
  // difference. A field unreadable in both files counts as unchanged.
  return before.empty() || Stored(file, name) != Stored(before, name);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

Status CheckDirectoryFields(std::span<const std::byte> file, std::span<const std::byte> before) {
  for (const SettingName& name : SettingNames()) {
    if (!IsDirectoryField(name) || !Changed(file, before, name)) continue;
    const std::optional<std::string> value = Stored(file, name);
    if (!value || value->empty()) continue;
    const char last = value->back();
    // A closing colon passes because a file name may follow a drive directly, as in C:ACT001.BBS.
    if (IsSeparator(last) || last == ':') continue;
    const std::string shown = Cp437ToUtf8(*value);
    return InvalidValue("paths." + std::string(name.key),
                        Quoted(shown) + " does not end in \\ or :, and quorix puts file names right after it (" +
                            Quoted(shown + (name.field == "HomeDir" ? "makewild.dat" : "ACT001.BBS")) +
                            "); write " + Quoted(shown + "\\"));
  }
  return Status::Ok();
}

std::vector<std::string> MissingFolderWarnings(std::span<const std::byte> file, const std::string& run_directory,
                                               std::span<const std::byte> before, const DriveTable& drives) {
  const std::string base = run_directory.empty() ? std::filesystem::current_path().string() : run_directory;
  // Each missing folder once, with every field that names it.
  struct Missing {
    std::string fields;
    std::string warning;  // what follows the field names
  };
  // A vector searched from the front keeps the warnings in field order, which a map sorted by
  // folder would lose.
  std::vector<std::pair<std::string, Missing>> missing;  // by the folder as looked for, in field order
  for (const SettingName& name : SettingNames()) {
    if (!IsPathField(name) || !Changed(file, before, name)) continue;
    const std::optional<std::string> value = Stored(file, name);
    if (!value || value->empty()) continue;
    std::string folder = IsDirectoryField(name) ? *value : SplitDosPath(*value).directory;
    while (folder.size() > 1 && IsSeparator(folder.back()) && folder[folder.size() - 2] != ':') folder.pop_back();
    if (folder.empty() || folder.back() == ':') continue;  // the current folder, or a drive's
    // A drive letter alone is enough to count as rooted, so C:BBS is not joined to the run
    // directory either.
    const bool rooted = IsSeparator(folder.front()) || (folder.size() >= 2 && folder[1] == ':');
    const std::string looked_for = rooted ? folder : base + "/" + folder;
    const auto resolved = ExistingHostPath(looked_for, drives);
    // A path that resolves to a plain file still gets the warning, since only a directory can hold
    // the reports.
    if (resolved.ok() && std::filesystem::is_directory(resolved.value())) continue;
    const std::string field = "paths." + std::string(name.key);
    // Upper case makes OUT and Out the same folder, so two fields that differ only in case share
    // one warning.
    const std::string key = AsciiUpper(looked_for);
    auto known = std::find_if(missing.begin(), missing.end(), [&](const auto& entry) { return entry.first == key; });
    if (known != missing.end()) {
      // Only the field name is added; the text keeps the folder's spelling from the first field
      // that named it.
      known->second.fields += ", " + field;
      continue;
    }
    std::string warning = "the folder " + Quoted(Cp437ToUtf8(folder)) + " does not exist";
    if (!rooted) warning += " (quorix takes relative paths from the folder it runs in; here: " + Quoted(looked_for) + ")";
    if (!resolved.ok() && !resolved.error().detail.empty()) warning += ": " + resolved.error().detail;
    missing.push_back({key, Missing{field, warning + "; make it before quorix runs, or quorix stops with error 3"}});
  }
  std::vector<std::string> warnings;
  warnings.reserve(missing.size());
  for (const auto& [key, entry] : missing) warnings.push_back(entry.fields + ": " + entry.warning);
  return warnings;
}

}  // namespace quorix::tools
