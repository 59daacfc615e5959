// Thread starts refused for a test's length, as a system out of threads or
// memory refuses them.
#pragma once

#include <cstddef>

#include "work/thread_start.h"

namespace quorix::testing {

class RefusedThreadStarts {
 public:
  // After `allowed` more starts.
  explicit RefusedThreadStarts(std::size_t allowed) { RefuseThreadStartsAfter(allowed); }
  ~RefusedThreadStarts() { AllowThreadStarts(); }
  RefusedThreadStarts(const RefusedThreadStarts&) = delete;
  RefusedThreadStarts& operator=(const RefusedThreadStarts&) = delete;
};

}  // namespace quorix::testing
