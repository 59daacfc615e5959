// The commands of quorix-cfg, callable without the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "text/status.h"
#include "tools/atomic_file.h"

namespace quorix::tools {

// Paths are host paths; the command line resolves DOS-style ones first.
// Warnings (a path whose folder is missing) are added to `warnings`; the
// command still does its work.

// new: a complete settings file from a TOML description ("-" reads standard
// input) or from the commented template. An existing file is kept unless
// forced; a directory field without its closing "\" is refused. Folders
// missing are warned about, relative ones taken from `run_directory`, the
// folder quorix runs in (empty: the current one).
Status NewSettingsFile(const std::string& path, const std::optional<std::string>& toml_path, bool force,
                       std::vector<std::string>& warnings, const RenameStep& rename = SystemRename,
                       const std::string& run_directory = {});

// show: every field the program reads, as TOML.
Result<std::string> ShowSettingsFile(const std::string& path);

// set: changes the named fields' bytes only; nothing is written unless every
// assignment is valid (a changed directory field must end in "\").
Status SetSettingsFields(const std::string& path, const std::vector<std::string>& assignments,
                         std::vector<std::string>& warnings, const RenameStep& rename = SystemRename,
                         const std::string& run_directory = {});

// stats: the history records for reading, or as JSON.
enum class StatsFormat { kText, kJson };
Result<std::string> ShowNodeStats(const std::string& path, const std::vector<int>& nodes,
                                  StatsFormat format = StatsFormat::kText);

}  // namespace quorix::tools
