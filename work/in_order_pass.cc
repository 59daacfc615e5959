#include "work/in_order_pass.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "work/task_pool.h"

namespace quorix {

// The ring shared with the workers. A worker never waits for the pass: it
// takes what can be done now and leaves when nothing can, and the pass's
// thread gives out a new one when there is work again. So other work given
// to the same workers (parts of an ordering, other passes) always gets its
// turn. A worker given out but not yet started when the pass ends finds it
// stopped and leaves at once: it keeps this ring alive, not the pass.
struct InOrderPassCore::Shared {
  enum class State { kFree, kFilled, kWorking, kReady };
  struct Slot {
    State state = State::kFree;
    std::size_t index = 0;
    std::exception_ptr failure;
  };

  // A worker's share: blocks, one after another, while there are any to do.
  struct Runner : TaskPool::Job {
    void Run() override { shared->RunBlocks(); }
    std::shared_ptr<Shared> shared;
  };

  Shared(InOrderPassCore& core, TaskPool& pool, std::size_t wanted, FillOn fill_on, std::size_t end)
      : core(core), pool(pool), wanted(wanted), fill_on(fill_on), end(end), slots(core.slot_count_) {}

  // With the lock held: the blocks a worker could take now.
  std::size_t WorkWaiting() const {
    if (stop) return 0;
    if (fill_on == FillOn::kWorkers) {
      const std::size_t limit = std::min(end, taken + slots.size());
      return next_claim < limit ? limit - next_claim : 0;
    }
    return next_fill - next_work;
  }

  // With the lock held: workers enough for the work waiting, and no more:
  // a worker woken for nothing costs the system a switch to it and back.
  void GiveOutRunners(std::unique_lock<std::mutex>& lock) {
    while (active < wanted && active < WorkWaiting()) {
      auto runner = std::make_shared<Runner>();
      runner->shared = self.lock();
      ++active;
      lock.unlock();
      try {
        pool.Submit(runner);
      } catch (...) {
        lock.lock();
        --active;
        throw;
      }
      lock.lock();
    }
  }

  // With the lock held: takes block `index`, the next to claim (where the
  // workers fill) or to work on, fills it where the workers fill, works on
  // it and marks it ready, the lock let go meanwhile. A failure is kept in
  // the slot, for its turn.
  void DoBlock(std::unique_lock<std::mutex>& lock, std::size_t index) {
    const bool fill = fill_on == FillOn::kWorkers;
    if (fill) {
      ++next_claim;
    } else {
      ++next_work;
    }
    Slot& slot = slots[index % slots.size()];
    const bool failed_in_fill = !fill && slot.failure != nullptr;
    slot.state = State::kWorking;
    lock.unlock();
    bool more = true;
    std::exception_ptr failure;
    try {
      if (fill) more = core.fill_(index, index % slots.size());
      if (!failed_in_fill) core.work_(index % slots.size());
    } catch (...) {
      failure = std::current_exception();
      more = false;
    }
    lock.lock();
    slot.index = index;
    if (failure) slot.failure = failure;
    if (!more) end = std::min(end, index + 1);
    slot.state = State::kReady;
  }

  // With the lock held: does block `index` on the pass's thread when no
  // worker has taken it; false when one has. Its failure is thrown here.
  bool TakeHere(std::unique_lock<std::mutex>& lock, std::size_t index) {
    const bool unclaimed =
        fill_on == FillOn::kWorkers ? next_claim == index && index < end : next_work == index && index < next_fill;
    if (!unclaimed) return false;
    DoBlock(lock, index);
    holding = true;
    const Slot& slot = slots[index % slots.size()];
    if (slot.failure) {
      stop = true;
      std::rethrow_exception(slot.failure);
    }
    return true;
  }

  void RunBlocks() {
    std::unique_lock lock(mutex);
    if (stop) {
      // The pass is over: nothing of it may be touched.
      --active;
      return;
    }
    ++inside;
    while (WorkWaiting()) {
      const std::size_t index = fill_on == FillOn::kWorkers ? next_claim : next_work;
      DoBlock(lock, index);
      // Only the pass's thread waits here, and only for the block it takes up next.
      if (waiting_for == index) ready.notify_one();
    }
    --active;
    --inside;
    if (inside == 0) ready.notify_all();
  }

  // The pass's thread: stops the workers and waits until none is at work on
  // the pass's blocks.
  void Stop() noexcept {
    std::unique_lock lock(mutex);
    stop = true;
    ready.wait(lock, [&] { return inside == 0; });
  }

  InOrderPassCore& core;
  TaskPool& pool;
  const std::size_t wanted;  // workers at most at once
  const FillOn fill_on;

  std::mutex mutex;
  std::condition_variable ready;  // a block is ready, or the last worker left
  std::size_t end;                // the first block that is not made
  std::size_t taken = 0;          // blocks handed back, the one handed out included
  bool holding = false;           // block `taken` is with the pass's thread
  std::size_t next_claim = 0;     // FillOn::kWorkers: the next block to claim
  std::size_t next_fill = 0;      // FillOn::kHere: the next block to fill here
  std::size_t next_work = 0;      // FillOn::kHere: the next filled block to work on
  std::size_t active = 0;         // workers given out and not yet gone
  std::size_t inside = 0;         // workers started on the pass and not yet gone
  std::weak_ptr<Shared> self;     // what a worker given out keeps alive
  std::size_t waiting_for = kNone;  // the block the pass's thread waits for
  bool stop = false;
  std::vector<Slot> slots;
};

InOrderPassCore::InOrderPassCore(const Workers& workers, PassShape shape, FillStep fill, WorkStep work)
    : fill_(std::move(fill)), work_(std::move(work)), end_(shape.blocks) {
  TaskPool* const pool = workers.pool();
  if (pool == nullptr || shape.blocks == 0) return;
  const std::size_t ahead = shape.ahead > 0 ? shape.ahead : 2 * workers.count();
  slot_count_ = std::max<std::size_t>(1, std::min(ahead, shape.blocks));
  const std::size_t wanted = std::min(workers.count(), slot_count_);
  shared_ = std::make_shared<Shared>(*this, *pool, wanted, shape.fill_on, shape.blocks);
  shared_->self = shared_;
}

InOrderPassCore::~InOrderPassCore() {
  if (shared_) shared_->Stop();
}

std::size_t InOrderPassCore::NextInline() {
  if (holding_) {
    holding_ = false;
    ++taken_;
  }
  if (taken_ >= end_) return kNone;
  const bool more = fill_(taken_, 0);
  if (!more) end_ = taken_ + 1;
  work_(0);
  holding_ = true;
  return 0;
}

std::size_t InOrderPassCore::NextSlot() {
  if (!shared_) return NextInline();
  Shared& shared = *shared_;
  std::unique_lock lock(shared.mutex);
  if (shared.holding) {
    shared.holding = false;
    shared.slots[shared.taken % slot_count_].state = Shared::State::kFree;
    shared.slots[shared.taken % slot_count_].failure = nullptr;
    ++shared.taken;
  }
  if (shared.fill_on == FillOn::kHere) {
    // Fill the free slots ahead, in order, and give out their work.
    while (shared.next_fill < shared.end && shared.next_fill < shared.taken + slot_count_) {
      const std::size_t index = shared.next_fill;
      Shared::Slot& slot = shared.slots[index % slot_count_];
      lock.unlock();
      bool more = true;
      std::exception_ptr failure;
      try {
        more = fill_(index, index % slot_count_);
      } catch (...) {
        failure = std::current_exception();
        more = false;
      }
      lock.lock();
      slot.index = index;
      slot.failure = failure;
      slot.state = Shared::State::kFilled;
      if (!more) shared.end = std::min(shared.end, index + 1);
      ++shared.next_fill;
    }
  }
  shared.GiveOutRunners(lock);
  taken_ = shared.taken;
  if (shared.taken >= shared.end) {
    // Blocks claimed past the last one end first: after the pass, no
    // worker touches what its steps use.
    shared.stop = true;
    shared.ready.wait(lock, [&] { return shared.inside == 0; });
    return kNone;
  }
  Shared::Slot& slot = shared.slots[shared.taken % slot_count_];
  const std::size_t index = shared.taken;
  // The block waited for is done here when no worker has taken it yet (the
  // workers may all be busy with other work given before it): the pass
  // never waits on the pool's queue for the block it needs next.
  if (shared.TakeHere(lock, index)) return index % slot_count_;
  shared.waiting_for = index;
  shared.ready.wait(lock, [&] { return slot.state == Shared::State::kReady && slot.index == index; });
  shared.waiting_for = kNone;
  shared.holding = true;
  if (slot.failure) {
    shared.stop = true;
    std::rethrow_exception(slot.failure);
  }
  return index % slot_count_;
}

}  // namespace quorix
