// Whole-file reads and crash-safe whole-file writes for the tools. A write
// goes to a temporary file in the target's directory, is flushed to the disk
// and then renamed over the target, so the target holds either its old or
// its new contents, never a part of them.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/status.h"

namespace quorix::tools {

Result<std::vector<std::byte>> ReadWholeFile(const std::string& path);

// The rename step, replaceable so a test can make it fail. Returns 0 or an errno.
using RenameStep = std::function<int(const std::string& from, const std::string& to)>;
int SystemRename(const std::string& from, const std::string& to);

enum class Replace { kRefuse, kAllow };

// Writes `bytes` to `path` atomically. With kRefuse an existing file is left
// alone and the write fails with error 5 (access denied) naming it.
Status WriteFileAtomically(const std::string& path, std::span<const std::byte> bytes,
                           Replace replace, const RenameStep& rename = SystemRename);

// Creates a directory and the missing ones above it.
Status MakeDirectories(const std::string& path);

}  // namespace quorix::tools
