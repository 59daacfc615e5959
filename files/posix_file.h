// Files open on a POSIX host, as the file system hands them out.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "text/status.h"

namespace quorix {

class FolderSyncs;
class ReplacedFileReleaser;
struct HeldFileEffects;

// A file opened (or created in place) at `host_path` on `fd`, which it owns.
std::unique_ptr<File> MakePosixFile(std::string_view dos_path, int fd, const std::string& host_path,
                                    std::shared_ptr<HeldFileEffects> held);

// A replacement of `host_path` written on `fd` under `temporary_path`: Close
// puts it in place, and destroying it unclosed removes it. `releaser`, when
// given, lets go of the large file it replaces; its folder is noted in
// `folders` for the sync after the renames.
std::unique_ptr<File> MakePosixReplacement(std::string_view dos_path, int fd, const std::string& host_path,
                                           std::shared_ptr<HeldFileEffects> held, std::string temporary_path,
                                           std::shared_ptr<ReplacedFileReleaser> releaser,
                                           std::shared_ptr<FolderSyncs> folders);

// Opens the host file for writing in place, truncated (made when missing).
Result<std::unique_ptr<File>> CreateInPlace(std::string_view dos_path, const std::string& host_path,
                                            const std::shared_ptr<HeldFileEffects>& held);

// Opens an existing file without waiting on a FIFO or device, and refuses
// anything but a regular file (error 5); the descriptor then blocks as usual.
Result<int> OpenRegular(std::string_view dos_path, const std::string& host_path, int flags);

// The lock held on `fd` while it lives; it closes the descriptor.
std::unique_ptr<FileLock> MakePosixFileLock(int fd);

}  // namespace quorix
