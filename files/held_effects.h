// What others can see of a run (a bulletin taking its place, a record
// written, a screen or log line) happens in the order the run asks for it.
// Flushing a finished bulletin to the disk before it takes its place is slow,
// so the flush runs on a thread of its own while the run goes on; everything
// the run lets others see after that bulletin is held, in order, until the
// flush has ended, and then done on the main thread. A failure stops it all:
// what was held after the failing effect is dropped, and the failure is the
// one the run reports, as if the run had stopped there.
//
// Used by the main thread only; the flushes run on threads of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "text/status.h"

namespace quorix {

class HeldEffects {
 public:
  using Effect = std::function<Status()>;
  using Discard = std::function<void()>;

  // At most `max_flushes` flushes are under way at once (each holds a file
  // open); `flush_threads` run them side by side, so that the disk takes them
  // in as few journal commits as it can.
  explicit HeldEffects(unsigned flush_threads = 16, std::size_t max_flushes = 64);
  ~HeldEffects();
  HeldEffects(const HeldEffects&) = delete;
  HeldEffects& operator=(const HeldEffects&) = delete;

  // Whether an effect must be held (or, after a failure, dropped) instead of
  // done now. Cheap: called before every screen call and record write.
  bool holding() const { return !held_.empty() || failure_.has_value(); }

  // Does `effect` now when nothing is held; otherwise holds it behind what is
  // (about `bytes` of memory). After a failure it is not done: `discard`
  // runs instead and the failure is given.
  Status DoOrHold(Effect effect, Discard discard = {}, std::size_t bytes = 0);

  // Starts `flush` on a flushing thread and holds `publish` behind it (and
  // behind what is already held); what comes after is held behind `publish`.
  // A failed flush is the run's failure; `discard` runs instead of `publish`
  // when it is not done, after the flush has ended.
  Status PublishAfterFlush(std::function<Status()> flush, Effect publish, Discard discard);

  // Does the held effects whose flushes have ended, in order, without waiting.
  // Gives the failure, once there is one.
  Status DoReadyEffects();

  // Waits for every flush and does everything held, for a caller about to
  // read or change what a held effect touches. Gives the failure, once there
  // is one.
  Status WaitForAll();

  // Waits for every flush and does everything held. Gives the failure, if
  // there was one, and from then on lets every effect through at once: the
  // run is over and reports it.
  Status EndRun();

  // Counts every effect held so far; a caller that held the last one may
  // change what it holds in place while this has not moved on.
  std::uint64_t held_count() const { return held_count_; }

 private:
  struct FlushJob;
  class Flushers;
  struct Held {
    std::shared_ptr<FlushJob> flush;  // none for an effect that waits for nothing
    Effect effect;
    Discard discard;
    std::size_t bytes = 0;
  };

  // Does held effects from the front while they are ready (all of them, when
  // `wait`); stops at the first failure.
  void Advance(bool wait);
  void Fail(DosError error);
  // Keeps the flushes under way and the memory held within bounds.
  void MakeRoom();

  std::unique_ptr<Flushers> flushers_;
  std::size_t max_flushes_;
  std::deque<Held> held_;
  std::size_t flushes_held_ = 0;
  std::size_t bytes_held_ = 0;
  std::uint64_t held_count_ = 0;
  std::optional<DosError> failure_;
};

}  // namespace quorix
