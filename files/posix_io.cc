/*
 * Each transfer passes WriteLoop or ReadLoop a lambda that gets the count done so far and makes
 * one call through g_posix_calls for the rest. Retrying sits beneath these loops, the open and the
 * flushes, but not beneath the close. No state is kept between calls.
 */
#include "files/posix_io.h"

#include <cerrno>

#include "files/posix_calls.h"

namespace quorix {

namespace {

// Calls `call` again while it is interrupted.
template <typename Call>
auto Retrying(Call call) {
  for (;;) {
    const auto result = call();
    // errno is looked at only after a negative result: a call that succeeds need not reset it.
    if (result >= 0 || errno != EINTR) return result;
  }
}

template <typename WriteSome>
int WriteLoop(std::size_t count, WriteSome write_some) {
  // With `count` 10 and a first write of 6, the next call starts at byte 6 and asks for 4.
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = Retrying([&] { return write_some(done); });
    if (put < 0) return errno;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

template <typename ReadSome>
ssize_t ReadLoop(std::size_t count, ReadSome read_some) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = Retrying([&] { return read_some(done); });
    // An error drops the count of bytes already read: the caller sees -1 only.
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

int OpenFile(const char* path, int flags, mode_t mode) {
  return Retrying([&] { return g_posix_calls.open(path, flags, mode); });
}

int WriteAll(int fd, const void* from, std::size_t count) {
  const auto* bytes = static_cast<const char*>(from);
  return WriteLoop(count, [&](std::size_t done) { return g_posix_calls.write(fd, bytes + done, count - done); });
}

int WriteAllAt(int fd, const void* from, std::size_t count, off_t offset) {
  const auto* bytes = static_cast<const char*>(from);
  return WriteLoop(count, [&](std::size_t done) {
    // pwrite leaves the file's position alone, so the offset has to move with `done`.
    return g_posix_calls.pwrite(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
  });
}

ssize_t ReadAll(int fd, void* into, std::size_t count) {
  auto* bytes = static_cast<char*>(into);
  return ReadLoop(count, [&](std::size_t done) { return g_posix_calls.read(fd, bytes + done, count - done); });
}

ssize_t ReadAllAt(int fd, void* into, std::size_t count, off_t offset) {
  auto* bytes = static_cast<char*>(into);
  return ReadLoop(count, [&](std::size_t done) {
    return g_posix_calls.pread(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
  });
}

int FlushToDisk(int fd) { return Retrying([&] { return g_posix_calls.fsync(fd); }) == 0 ? 0 : errno; }

int FlushDataToDisk(int fd) { return Retrying([&] { return g_posix_calls.fdatasync(fd); }) == 0 ? 0 : errno; }

int CloseFile(int fd) {
  // No second try after EINTR: the number may already belong to a file another thread has opened.
  if (g_posix_calls.close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

}  // namespace quorix
