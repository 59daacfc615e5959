/*
 * Writes the message to stderr and flushes it before abort, which need not flush streams.
 */
#include "text/precondition.h"

#include <cstdio>
#include <cstdlib>

namespace quorix {

void PreconditionFailed(const char* what) {
  std::fprintf(stderr, "quorix: internal error: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace quorix
