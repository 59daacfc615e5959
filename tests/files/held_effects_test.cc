// Effects held behind flushes run in the order they were asked for, on the
// caller's thread, and a failure drops everything after it.
#include "files/held_effects.h"

#include <gtest/gtest.h>

#include <future>
#include <new>
#include <string>
#include <vector>

namespace quorix {
namespace {

// The path is what tells failures apart in the tests: they check that the error handed back is the
// one made for "A.BBS".
DosError WriteError(const char* path) { return MakeDosError(kDiskWriteError, "closing", path); }

// A flush that ends when the test lets it.
class Gate {
 public:
  // The returned function holds the shared state and a copy of the result, not the Gate. A
  // shared_future is needed because std::function requires a copyable callable and a plain future
  // can only be moved. Call it once for each Gate: a second get_future on the same promise throws.
  std::function<Status()> Flush(Status result = Status::Ok()) {
    auto opened = opened_.get_future().share();
    return [opened, result] {
      opened.wait();
      return result;
    };
  }
  // To be called once; setting the promise a second time would throw.
  void Open() { opened_.set_value(); }

 private:
  std::promise<void> opened_;
};

TEST(HeldEffects, EffectsRunAtOnceUntilAFlushIsUnderWayThenInOrderBehindIt) {
  HeldEffects held;
  std::vector<std::string> done;
  // Builds an effect that records its own name, so the vector shows both which effects ran and in
  // what order.
  const auto note = [&done](std::string what) {
    return [&done, what] {
      done.push_back(what);
      return Status::Ok();
    };
  };
  EXPECT_FALSE(held.holding());
  // With no flush under way there is nothing to wait for, and the effect has run by the time the
  // call returns.
  ASSERT_TRUE(held.DoOrHold(note("record 1")).ok());
  EXPECT_EQ(done, std::vector<std::string>{"record 1"});

  Gate first;
  Gate second;
  // The arguments are the flush, the effect to run once it has succeeded, and a callback for when
  // that effect is dropped, which may be left empty.
  ASSERT_TRUE(held.PublishAfterFlush(first.Flush(), note("bulletin 1 in place"), {}).ok());
  ASSERT_TRUE(held.DoOrHold(note("record 2")).ok());
  ASSERT_TRUE(held.PublishAfterFlush(second.Flush(), note("bulletin 2 in place"), {}).ok());
  ASSERT_TRUE(held.DoOrHold(note("line")).ok());
  EXPECT_TRUE(held.holding());
  // Both gates are still shut, so the four effects asked for since are waiting and only "record 1"
  // has run.
  EXPECT_EQ(done.size(), 1u);

  // The second flush ending first changes nothing: the first holds it all.
  second.Open();
  // Runs what is at the front and ready, without waiting. The front is the first bulletin, whose
  // gate is shut, so this returns success with nothing done.
  ASSERT_TRUE(held.DoReadyEffects().ok());
  EXPECT_EQ(done.size(), 1u);
  first.Open();
  // Waits for the remaining flushes and runs their effects, so both gates have to be open by now
  // or it would never return.
  ASSERT_TRUE(held.EndRun().ok());
  const std::vector<std::string> expected = {"record 1", "bulletin 1 in place", "record 2", "bulletin 2 in place",
                                             "line"};
  EXPECT_EQ(done, expected);
  EXPECT_FALSE(held.holding());
}

TEST(HeldEffects, AFailureDropsEverythingAfterItAndIsTheRunsError) {
  struct Case {
    const char* label;
    bool flush_fails;  // else the effect behind the flush fails
  };
  for (const Case c : {Case{"the flush fails", true}, Case{"the effect behind it fails", false}}) {
    SCOPED_TRACE(c.label);
    HeldEffects held;
    std::vector<std::string> done;
    std::vector<std::string> dropped;
    Gate first;
    ASSERT_TRUE(held.PublishAfterFlush(
                        first.Flush(c.flush_fails ? Status(WriteError("A.BBS")) : Status::Ok()),
                        [&] {
                          done.push_back("A in place");
                          return c.flush_fails ? Status::Ok() : Status(WriteError("A.BBS"));
                        },
                        [&] { dropped.push_back("A"); })
                    .ok());
    ASSERT_TRUE(held.DoOrHold([&] { done.push_back("record"); return Status::Ok(); },
                        [&] { dropped.push_back("record"); })
                    .ok());
    // This flush succeeds by itself, yet B is dropped in both cases because it stands behind the
    // failure.
    ASSERT_TRUE(held.PublishAfterFlush([] { return Status::Ok(); }, [&] { done.push_back("B in place"); return Status::Ok(); },
                                  [&] { dropped.push_back("B"); })
                    .ok());
    // Opened only after all three are queued: an earlier failure could make the calls above return
    // it and break their checks.
    first.Open();
    // Reports the failure but does not clear it: the later DoOrHold and EndRun both still receive
    // it.
    const Status caught = held.WaitForAll();
    ASSERT_FALSE(caught.ok());
    EXPECT_EQ(caught.error().path, "A.BBS");
    EXPECT_EQ(done, c.flush_fails ? std::vector<std::string>{} : std::vector<std::string>{"A in place"});
    const std::vector<std::string> expected_dropped =
        c.flush_fails ? std::vector<std::string>{"A", "record", "B"} : std::vector<std::string>{"record", "B"};
    EXPECT_EQ(dropped, expected_dropped);

    // Anything asked for later is dropped too, and told the failure.
    const Status later = held.DoOrHold([&] { done.push_back("later"); return Status::Ok(); },
                                 [&] { dropped.push_back("later"); });
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error().path, "A.BBS");
    EXPECT_EQ(dropped.back(), "later");

    // Finish gives it once; then the run's error exit may write again.
    const Status finished = held.EndRun();
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error().code, kDiskWriteError);
    EXPECT_FALSE(held.holding());
    ASSERT_TRUE(held.DoOrHold([&] { done.push_back("error line"); return Status::Ok(); }).ok());
    EXPECT_EQ(done.back(), "error line");
  }
}

// A flush that runs out of memory on its thread is the run's out-of-memory
// failure at its turn, never the end of the process.
TEST(HeldEffects, AFlushOutOfMemoryIsTheRunsHeapFailure) {
  HeldEffects held;
  std::vector<std::string> done;
  std::vector<std::string> dropped;
  // The exception is thrown on the flush thread, where leaving it uncaught would terminate the
  // process, so it has to come back as an ordinary error Status.
  ASSERT_TRUE(held.PublishAfterFlush([]() -> Status { throw std::bad_alloc(); },
                                     [&] { done.push_back("A in place"); return Status::Ok(); },
                                     [&] { dropped.push_back("A"); })
                  .ok());
  // The flush may have failed already: then the record is dropped at once.
  const Status held_record = held.DoOrHold([&] { done.push_back("record"); return Status::Ok(); },
                                           [&] { dropped.push_back("record"); });
  // No gate controls the timing, so both answers are right: held if the failure has not been
  // noticed yet, refused if it has. Either way the record is dropped after A, which keeps the
  // final list the same.
  if (!held_record.ok()) {
    EXPECT_EQ(held_record.error().code, kHeapAllocationFailed);
  }
  const Status finished = held.EndRun();
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error().code, kHeapAllocationFailed);
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(dropped, (std::vector<std::string>{"A", "record"}));
}

TEST(HeldEffects, ManyFlushesAtOnceStayWithinTheBoundAndInOrder) {
  // Fifty publications against a limit of four flushes: the loop goes far past the bound, and none
  // may be lost or overtake another when room runs out.
  HeldEffects held(/*flush_threads=*/3, /*max_flushes=*/4);
  std::vector<int> published;
  for (int bulletin = 0; bulletin < 50; ++bulletin) {
    ASSERT_TRUE(held.PublishAfterFlush([] { return Status::Ok(); },
                                  [&published, bulletin] {
                                    // Needs no lock although three threads flush, because the
                                    // effects themselves run on the calling thread.
                                    published.push_back(bulletin);
                                    return Status::Ok();
                                  },
                                  {})
                    .ok());
  }
  ASSERT_TRUE(held.EndRun().ok());
  ASSERT_EQ(published.size(), 50u);
  for (int bulletin = 0; bulletin < 50; ++bulletin) EXPECT_EQ(published[static_cast<std::size_t>(bulletin)], bulletin);
}

TEST(HeldEffects, WhatARunLeftHeldIsDroppedWhenItEnds) {
  // Lives outside the block because the drop callbacks write to it while held is being destroyed.
  std::vector<std::string> dropped;
  {
    HeldEffects held;
    Gate gate;
    ASSERT_TRUE(held.PublishAfterFlush(gate.Flush(), [] { return Status::Ok(); }, [&] { dropped.push_back("bulletin"); })
                    .ok());
    ASSERT_TRUE(held.DoOrHold([] { return Status::Ok(); }, [&] { dropped.push_back("record"); }).ok());
    // Lets the flush thread finish before the destructor runs. A finished flush does not run its
    // effect by itself: no call on held follows, so both entries are still waiting and are dropped
    // in order.
    gate.Open();
  }
  EXPECT_EQ(dropped, (std::vector<std::string>{"bulletin", "record"}));
}

}  // namespace
}  // namespace quorix
