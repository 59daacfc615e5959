// Checks of a settings file's paths before quorix-cfg writes it. quorix
// joins a file name to HomeDir and ActivityDir with nothing between them, so
// a directory without its closing "\" would put "OUTACT001.BBS" beside the
// folder instead of into it: such a value is refused. A path whose folder
// does not exist is written but warned about, as the folder may be made later.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "files/native_file_system.h"
#include "text/status.h"

namespace quorix::tools {

// Refuses a directory field (HomeDir, ActivityDir) that is not empty (the
// current directory) and does not end in "\", "/" or ":". With `before`
// given, only fields whose value differs from it are checked, so a `set` of
// another field is not blocked by an old value.
Status CheckDirectoryFields(std::span<const std::byte> file, std::span<const std::byte> before = {});

// One warning per missing folder that the path fields (the two directories
// and the bulletin paths' folders) name, with every field naming it. Relative
// paths are taken as quorix takes them: from the folder it runs in,
// `run_directory` (empty: the current directory). With `before` given, only
// changed fields.
std::vector<std::string> MissingFolderWarnings(std::span<const std::byte> file, const std::string& run_directory,
                                               std::span<const std::byte> before = {},
                                               const DriveTable& drives = EnvironmentDriveTable());

}  // namespace quorix::tools
