// The platform's side of work/thread_start.h.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "work/thread_start.h"

namespace quorix {

// Starts `body` on a new thread with a stack of `stack_bytes`; nullptr when
// the system refuses. May throw std::bad_alloc.
std::unique_ptr<StartedThread> StartNativeThread(std::function<void()> body, std::size_t stack_bytes);

}  // namespace quorix
