// A bulletin that is written in place (a link, a device, a file with several
// names, a folder that takes no new file) while the run keeps its changes
// aside: its bytes are kept in memory and written at the commit.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "files/file_system.h"

namespace quorix {

// Close hands the bytes to `keep`, which notes them for the commit.
std::unique_ptr<File> MakeFileWrittenAtCommit(std::string name, std::function<Status(std::string bytes)> keep);

}  // namespace quorix
