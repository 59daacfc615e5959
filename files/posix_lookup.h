// The POSIX file services' path lookup: host paths joined and shown, host
// directories read, and the entry that stands for a DOS name found in them.
// ResolveDosPath itself is declared in files/posix_file_system.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/directory_cache.h"
#include "text/status.h"

namespace quorix {

std::string JoinHost(const std::string& directory, std::string_view name);

// Calls `add` with each name in the host directory; false when it cannot be read.
bool ReadHostDirectory(const std::string& directory, const std::function<void(std::string_view)>& add);

// The cache key of a host directory: its device and inode, the same however
// the path is spelt. Nothing when the directory cannot be examined.
std::optional<std::string> DirectoryKey(const std::string& host_dir);

bool IsDirectory(const std::string& host_path);

// A DOS error of a host call that names the host path, relative ones shown
// from the current directory.
DosError HostError(int code, std::string operation, std::string_view dos_path, const std::string& host_path,
                   std::string detail = {});

}  // namespace quorix
