// The POSIX side's one mapping of host errno values to DOS error numbers.
#include <gtest/gtest.h>

#include <cerrno>

#include "files/posix_file_system.h"

namespace quorix {
namespace {

// Runs a table of host error, operation and expected number through DosErrorOfErrno, one check per
// row, with no file touched.
TEST(DosErrorOfErrno, MapsHostErrorsToDosNumbers) {
  using Op = HostOperation;
  struct Case {
    int host;
    // Part of the input because one errno can map differently by operation: EINVAL gives 5 on
    // open, 100 on read and 101 on write.
    Op operation;
    int dos;
  } cases[] = {
      {ENOENT, Op::kOpen, 2},    {ENOTDIR, Op::kOpen, 3},  {ENAMETOOLONG, Op::kOpen, 3},
      {EMFILE, Op::kOpen, 4},    {ENFILE, Op::kOpen, 4},   {EACCES, Op::kOpen, 5},
      {EPERM, Op::kWrite, 5},    {EROFS, Op::kOpen, 5},    {EROFS, Op::kWrite, 5},    {EISDIR, Op::kRead, 5},
      {EBADF, Op::kWrite, 5},    {ENOMEM, Op::kRead, 203}, {ENOSPC, Op::kOpen, 101},
      {EIO, Op::kOpen, 101},     {ENOSPC, Op::kWrite, 101}, {EDQUOT, Op::kClose, 101},
      {EIO, Op::kRead, 100},     {EIO, Op::kWrite, 101},   {EIO, Op::kClose, 101},
      {EINVAL, Op::kOpen, 5},    {EINVAL, Op::kRead, 100}, {EINVAL, Op::kWrite, 101},
  };
  for (const Case& c : cases) {
    // A mismatch does not end the loop, so the message names the errno and operation to tell
    // failing rows apart.
    EXPECT_EQ(DosErrorOfErrno(c.host, c.operation), c.dos) << c.host << " in operation " << static_cast<int>(c.operation);
  }
}

}  // namespace
}  // namespace quorix
