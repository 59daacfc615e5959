// The system calls of the POSIX file services. Every one goes through this
// table, so that a test program can put its own calls in their place (one that
// is interrupted, or writes a few bytes at a time). It starts as the system's
// own; nothing changes it while the program runs.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quorix {

// Sends the bytes from `offset` on to the disk without waiting, where the
// platform can; false where it cannot (then nothing is sent ahead).
bool StartWriteback(int fd, off_t offset, off_t count);

struct PosixCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* into, size_t count);
  ssize_t (*pread)(int fd, void* into, size_t count, off_t offset);
  ssize_t (*write)(int fd, const void* from, size_t count);
  ssize_t (*pwrite)(int fd, const void* from, size_t count, off_t offset);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  bool (*start_writeback)(int fd, off_t offset, off_t count);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* info);
  int (*stat)(const char* path, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  int (*faccessat)(int directory_fd, const char* path, int mode, int flags);
  int (*mkostemp)(char* path_template, int flags);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*ftruncate)(int fd, off_t length);
  int (*get_status_flags)(int fd);
  int (*set_status_flags)(int fd, int flags);
  int (*flock)(int fd, int operation);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* directory);
  int (*closedir)(DIR* directory);
  int (*mkdir)(const char* path, mode_t mode);
};

inline PosixCalls g_posix_calls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    [](int fd, void* into, size_t count) { return ::read(fd, into, count); },
    [](int fd, void* into, size_t count, off_t offset) { return ::pread(fd, into, count, offset); },
    [](int fd, const void* from, size_t count) { return ::write(fd, from, count); },
    [](int fd, const void* from, size_t count, off_t offset) { return ::pwrite(fd, from, count, offset); },
    [](int fd) { return ::fsync(fd); },
    [](int fd) { return ::fdatasync(fd); },
    &StartWriteback,
    [](int fd) { return ::close(fd); },
    [](const char* from, const char* to) { return ::rename(from, to); },
    [](const char* path) { return ::unlink(path); },
    [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); },
    [](int fd, struct stat* info) { return ::fstat(fd, info); },
    [](const char* path, struct stat* info) { return ::stat(path, info); },
    [](const char* path, struct stat* info) { return ::lstat(path, info); },
    [](int directory_fd, const char* path, int mode, int flags) { return ::faccessat(directory_fd, path, mode, flags); },
    [](char* path_template, int flags) { return ::mkostemp(path_template, flags); },
    [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
    [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
    [](int fd, off_t length) { return ::ftruncate(fd, length); },
    [](int fd) { return ::fcntl(fd, F_GETFL); },
    [](int fd, int flags) { return ::fcntl(fd, F_SETFL, flags); },
    [](int fd, int operation) { return ::flock(fd, operation); },
    [](const char* path) { return ::opendir(path); },
    [](DIR* directory) { return ::readdir(directory); },
    [](DIR* directory) { return ::closedir(directory); },
    [](const char* path, mode_t mode) { return ::mkdir(path, mode); },
};

}  // namespace quorix
