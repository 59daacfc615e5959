// A POSIX host without a way to send a file's range on to the disk ahead: the
// flush in Close sends it all.
#include "files/posix_calls.h"

namespace quorix {

bool StartWriteback(int, off_t, off_t) { return false; }

}  // namespace quorix
