// The loops over the system calls (files/posix_calls.h) that the file
// services and the tools use: each is tried again when a signal interrupts it,
// and reads and writes go on after a short count.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace quorix {

// Opens `path`, again after an interruption; the descriptor or -1 (errno set).
int OpenFile(const char* path, int flags, mode_t mode = 0);

// Writes all `count` bytes at the file's position; 0 or the errno.
int WriteAll(int fd, const void* from, std::size_t count);
// Writes all `count` bytes at `offset`; 0 or the errno.
int WriteAllAt(int fd, const void* from, std::size_t count, off_t offset);

// Reads until `count` bytes are in or the file ends; the bytes read, or -1
// (errno set).
ssize_t ReadAll(int fd, void* into, std::size_t count);
// The same at `offset`.
ssize_t ReadAllAt(int fd, void* into, std::size_t count, off_t offset);

// Flushes the file's data and metadata to the disk; 0 or the errno.
int FlushToDisk(int fd);
// Flushes the file's data to the disk; 0 or the errno.
int FlushDataToDisk(int fd);

// Closes the descriptor; 0 or the errno. An interrupted close has closed it.
int CloseFile(int fd);

}  // namespace quorix
