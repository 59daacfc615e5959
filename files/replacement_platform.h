// The platform's side of a replacement's steps (files/replacement.h).
#pragma once

#include <string>

namespace quorix {

// The characters that end a folder in a path.
const char* FolderSeparators();
// Closes the replacement's descriptor; 0 or the error number.
int CloseReplacement(int fd);
void RemoveTemporary(const std::string& temporary_path);
// Closes the descriptor and removes the temporary file, after a failure.
void AbandonReplacement(int fd, const std::string& temporary_path);
// Makes the renames in `folder` last; failures are let go (the files are on the disk).
void SyncFolder(const std::string& folder);

}  // namespace quorix
