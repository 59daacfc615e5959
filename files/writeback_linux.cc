// Linux sends a file's written range on to the disk without waiting for it.
#include <fcntl.h>

#include "files/posix_calls.h"

namespace quorix {

bool StartWriteback(int fd, off_t offset, off_t count) {
  (void)::sync_file_range(fd, offset, count, SYNC_FILE_RANGE_WRITE);
  return true;
}

}  // namespace quorix
