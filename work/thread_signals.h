// Threads the program starts leave the run's signals (interrupt, termination,
// hang-up) to the main thread. Their handlers remove unfinished bulletins and
// restore the terminal, and the main thread holds the signals back while it
// makes a bulletin's temporary file: a handler run on another thread meanwhile
// would miss that file, or race the main thread making the next one.
#pragma once

#include <memory>

namespace quorix {

// Holds the signals back in the calling thread while it lives, and in every
// thread started meanwhile (a new thread takes its starter's signal mask),
// for good. Nothing where the platform has no such signals.
class RunSignalsHeld {
 public:
  RunSignalsHeld();
  ~RunSignalsHeld();
  RunSignalsHeld(const RunSignalsHeld&) = delete;
  RunSignalsHeld& operator=(const RunSignalsHeld&) = delete;

 private:
  struct Before;                  // the thread's signal mask before
  std::unique_ptr<Before> before_;  // none when nothing was held
};

}  // namespace quorix
