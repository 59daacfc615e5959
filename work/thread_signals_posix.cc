/*
 * Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and later puts back the mask it saved.
 */
#include <pthread.h>

#include <csignal>

#include "work/thread_signals.h"

namespace quorix {

struct RunSignalsHeld::Before {
  sigset_t mask;
};

RunSignalsHeld::RunSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal_number);
  auto before = std::make_unique<Before>();
  // Kept only if the call succeeded, so the destructor never restores a mask that was not filled
  // in.
  if (::pthread_sigmask(SIG_BLOCK, &held, &before->mask) == 0) before_ = std::move(before);
}

RunSignalsHeld::~RunSignalsHeld() {
  if (before_) (void)::pthread_sigmask(SIG_SETMASK, &before_->mask, nullptr);
}

}  // namespace quorix
