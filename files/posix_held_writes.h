// What the POSIX file system holds in a run's held effects: bulletins waiting
// for their flush to take their place, and records written in place meanwhile.
// Main thread only, as the effects are.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "files/held_effects.h"
#include "text/status.h"

namespace quorix {

class StagedChanges;

struct HeldFileEffects {
  struct Range {
    dev_t device;
    ino_t inode;
    std::uint64_t begin;
    std::uint64_t end;
    bool operator==(const Range&) const = default;
  };

  HeldEffects* effects = nullptr;
  // Where bulletins closed now wait for the run's commit; none: they take
  // their place when closed.
  StagedChanges* staged = nullptr;
  // The thread that holds the effects. Workers read files the run does not
  // write (logs, the catalogue, the user file): on their threads nothing is
  // held or waited for.
  std::thread::id owner;
  std::vector<std::string> bulletin_paths;  // host paths, one entry per bulletin held
  std::vector<Range> writes;                // held writes, by file and bytes

  bool OnOwner() const { return std::this_thread::get_id() == owner; }
  bool WritesHeld() const { return OnOwner() && !writes.empty(); }

  bool Holds(const std::string& host_path) const {
    return std::find(bulletin_paths.begin(), bulletin_paths.end(), host_path) != bulletin_paths.end();
  }
  void Forget(const std::string& host_path) {
    const auto found = std::find(bulletin_paths.begin(), bulletin_paths.end(), host_path);
    if (found != bulletin_paths.end()) bulletin_paths.erase(found);
  }
  void Forget(const Range& range) {
    const auto found = std::find(writes.begin(), writes.end(), range);
    if (found != writes.end()) writes.erase(found);
  }
  bool Overlaps(dev_t device, ino_t inode, std::uint64_t begin, std::uint64_t end) const {
    return std::any_of(writes.begin(), writes.end(), [&](const Range& range) {
      return range.device == device && range.inode == inode && range.begin < end && begin < range.end;
    });
  }
};

// Holds a write of `bytes` to `fd` at `range` behind the bulletins being
// flushed; it is done at its position when its turn comes. `error` is the
// failure it gives then, its code filled in.
Status HoldWriteAt(const std::shared_ptr<HeldFileEffects>& held, int fd, const HeldFileEffects::Range& range,
                   std::span<const std::byte> bytes, DosError error);

// Holds the close of `fd`, whose held writes still need it. `error` as above.
Status HoldClose(HeldFileEffects& held, int fd, DosError error);

}  // namespace quorix
