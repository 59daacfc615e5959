// Threads the program starts leave the run's signals (interrupt, termination,
// hang-up) to the main thread. Their handlers remove unfinished bulletins and
// restore the terminal, and the main thread holds the signals back while it
// makes a bulletin's temporary file: a handler run on another thread meanwhile
// would miss that file, or race the main thread making the next one.
#pragma once

#include <csignal>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace quorix {

// Holds the signals back in the calling thread while it lives, and in every
// thread started meanwhile (a new thread takes its starter's signal mask),
// for good. Nothing on Windows, which has no such signals.
class RunSignalsHeld {
 public:
#if defined(_WIN32)
  // Provided, so that a guard held for its scope is not taken for unused.
  RunSignalsHeld() {}   // NOLINT(modernize-use-equals-default)
  ~RunSignalsHeld() {}  // NOLINT(modernize-use-equals-default)
#else
  RunSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal_number);
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
  }
  ~RunSignalsHeld() {
    if (blocked_) (void)::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
#endif
  RunSignalsHeld(const RunSignalsHeld&) = delete;
  RunSignalsHeld& operator=(const RunSignalsHeld&) = delete;

#if !defined(_WIN32)
 private:
  sigset_t previous_{};
  bool blocked_ = false;
#endif
};

}  // namespace quorix
