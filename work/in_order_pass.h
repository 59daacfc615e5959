// One pass over a sequence of blocks, worked on side by side and taken up in
// order. Each block is filled (its input put in place: a file's bytes read,
// a range of items named), worked on (a pure function of what was filled)
// and then handed, in block order, to the thread that runs the pass, which
// takes it up: marks the screen, ranks, writes. Blocks are kept in a ring and
// used again, so a pass allocates only while it starts.
//
// Without workers every block is filled, worked on and handed over in turn
// on the pass's own thread: the same calls in the same order, so a report
// has one path whatever the number of workers.
//
// A failure thrown by a fill or a work step is thrown again by Next() at its
// block's turn, after every block before it was handed over; a fill that
// says its block is the last (the end of the file, or a failure the block
// records for its turn) stops the pass there. Destroying the pass before its
// end (an early return, a failure in the take-up) stops it: the workers
// finish the block they are on and are waited for.
//
// A worker never waits on a pass: it takes the blocks it can do now and
// leaves, and the pass gives out workers only for blocks waiting. The
// block the pass needs next is done on the pass's own thread when no worker
// has taken it, so passes and other work share the same workers freely.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "work/workers.h"

namespace quorix {

// Where a pass's blocks are filled.
enum class FillOn {
  kHere,     // in block order on the pass's thread: a file read forward
  kWorkers,  // on the workers, each claiming the next block: a file read at offsets
};

// A pass whose number of blocks is not known: it ends at the block filled as the last.
inline constexpr std::size_t kOpenEnded = std::numeric_limits<std::size_t>::max();

struct PassShape {
  std::size_t blocks = kOpenEnded;  // at most this many; fewer when one is filled as the last
  std::size_t ahead = 0;            // blocks under way at once; 0: twice the workers
  FillOn fill_on = FillOn::kHere;
};

// The untyped machinery of a pass: the ring's slots, the claims and the waits.
class InOrderPassCore {
 public:
  // fill(index, slot) puts block `index` into ring slot `slot` and says
  // whether blocks may follow it; work(slot) works on the slot's block.
  using FillStep = std::function<bool(std::size_t index, std::size_t slot)>;
  using WorkStep = std::function<void(std::size_t slot)>;

  InOrderPassCore(const Workers& workers, PassShape shape, FillStep fill, WorkStep work);
  ~InOrderPassCore();
  InOrderPassCore(const InOrderPassCore&) = delete;
  InOrderPassCore& operator=(const InOrderPassCore&) = delete;

  // The ring's size: how many blocks the typed pass keeps.
  std::size_t slots() const { return slot_count_; }
  // The slot of the next block, once it is ready; the slot handed out before
  // goes back to the ring. kNone after the last block.
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t NextSlot();
  // The index of the block last handed out.
  std::size_t index() const { return taken_; }

 private:
  struct Shared;
  std::size_t NextInline();

  std::size_t slot_count_ = 1;
  FillStep fill_;
  WorkStep work_;
  std::shared_ptr<Shared> shared_;  // none when everything runs inline
  // Inline state.
  std::size_t taken_ = 0;
  std::size_t end_ = kOpenEnded;
  bool holding_ = false;
};

template <typename Block>
class InOrderPass {
 public:
  // fill(index, block) -> bool: puts block `index` in place (reads its bytes)
  // and says whether blocks may follow it. work(block): the block's work.
  // Both run on workers (fill only with FillOn::kWorkers) and touch nothing
  // but their block and what no thread changes during the pass.
  using Fill = std::function<bool(std::size_t, Block&)>;
  using Work = std::function<void(Block&)>;

  InOrderPass(const Workers& workers, PassShape shape, Fill fill, Work work)
      : fill_(std::move(fill)),
        work_(std::move(work)),
        core_(std::make_unique<InOrderPassCore>(
            workers, shape, [this](std::size_t index, std::size_t slot) { return fill_(index, blocks_[slot]); },
            [this](std::size_t slot) { work_(blocks_[slot]); })) {
    blocks_.resize(core_->slots());
  }
  ~InOrderPass() { core_.reset(); }  // the workers stop before the blocks go
  InOrderPass(const InOrderPass&) = delete;
  InOrderPass& operator=(const InOrderPass&) = delete;

  // The next block in order, filled and worked on; nullptr after the last.
  // The block handed out before goes back to the ring.
  Block* Next() {
    const std::size_t slot = core_->NextSlot();
    return slot == InOrderPassCore::kNone ? nullptr : &blocks_[slot];
  }
  // The index of the block Next() gave last.
  std::size_t index() const { return core_->index(); }

 private:
  Fill fill_;
  Work work_;
  std::vector<Block> blocks_;
  std::unique_ptr<InOrderPassCore> core_;
};

}  // namespace quorix
