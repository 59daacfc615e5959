// The commands of quorix-cfg, callable without the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/status.h"
#include "tools/atomic_file.h"

namespace quorix::tools {

// new: a complete settings file from a TOML description ("-" reads standard
// input) or from the defaults alone. An existing file is kept unless forced.
Status NewSettingsFile(const std::string& path, const std::optional<std::string>& toml_path, bool force,
                       const RenameStep& rename = SystemRename);

// show: every field the program reads, as TOML.
Result<std::string> ShowSettingsFile(const std::string& path);

// set: changes the named fields' bytes only; nothing is written unless every
// assignment is valid.
Status SetSettingsFields(const std::string& path, const std::vector<std::string>& assignments,
                         const RenameStep& rename = SystemRename);

// stats: the history records for reading.
Result<std::string> ShowNodeStats(const std::string& path, const std::vector<int>& nodes);

}  // namespace quorix::tools
