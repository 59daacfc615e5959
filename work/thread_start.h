// Starts the program's threads, each with a small stack: the system's default
// (8 MiB on Linux) would take address space a run under a memory limit needs
// for its data. No code on these threads keeps large arrays on its stack.
// A thread the system cannot start is no failure: callers go on with the
// threads they have, or do the work themselves.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace quorix {

// A running thread; letting it go waits for its end.
class StartedThread {
 public:
  virtual ~StartedThread() = default;
};

// Starts `body` (which lets no exception out) on a thread of its own that
// leaves the run's signals to the main thread (work/thread_signals.h);
// nullptr when the system refuses the thread or there is no memory for it.
std::unique_ptr<StartedThread> StartThread(std::function<void()> body);

// The stack size each thread gets.
std::size_t ThreadStackBytes();

// For tests: after `allowed` more starts, thread starts are refused as the
// system would refuse them, until AllowThreadStarts.
void RefuseThreadStartsAfter(std::size_t allowed);
void AllowThreadStarts();

}  // namespace quorix
