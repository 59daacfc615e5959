// Clearing, averaging and merging of node statistics records. Counters are
// signed 32-bit as stored; every sum wraps in 32 bits instead of overflowing.
#pragma once

#include <cstdint>

#include "activity/node_stats.h"

namespace quorix {

// The low 32 bits of a value, as a signed 32-bit number.
constexpr std::int32_t WrapToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// counter + amount, wrapping in 32 bits.
constexpr std::int32_t AddWrapping(std::int32_t counter, std::int64_t amount) {
  return WrapToInt32(static_cast<std::int64_t>(static_cast<std::uint64_t>(counter) +
                                               static_cast<std::uint64_t>(amount)));
}

// Sets all 55 integers, both time stamps included, to zero.
void ClearNodeStats(NodeStats& stats);

// Turns a run record's CPS sums into averages for every class with transfers.
void AverageRunRecord(NodeStats& run);

// Adds source into target: newest LastCall, earliest FirstCall, counts added,
// CPS fields kept as transfer-weighted averages.
void MergeNodeStats(const NodeStats& source, NodeStats& target);

}  // namespace quorix
