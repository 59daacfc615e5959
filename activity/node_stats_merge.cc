#include "activity/node_stats_merge.h"

#include <cstddef>

namespace quorix {

namespace {

// Truncating division of a 64-bit sum by a non-zero 32-bit count.
std::int64_t DivideTruncating(std::int64_t sum, std::int32_t count) {
  if (count == -1) return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(sum));
  return sum / count;
}

// One class of the merge: count, average CPS and transfers of the class.
void MergeClass(std::int32_t source_count, std::int32_t source_cps, std::int32_t source_transfers,
                std::int32_t& count, std::int32_t& cps, std::int32_t& transfers) {
  count = AddWrapping(count, source_count);
  // The weight is formed before the transfer counts are added; the two
  // products each fit 63 bits, their sum wraps in 64.
  const std::int64_t weight = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(static_cast<std::int64_t>(source_transfers) * source_cps) +
      static_cast<std::uint64_t>(static_cast<std::int64_t>(cps) * transfers));
  transfers = AddWrapping(transfers, source_transfers);
  if (transfers != 0) cps = WrapToInt32(DivideTruncating(weight, transfers));
}

}  // namespace

void ClearNodeStats(NodeStats& stats) { stats = NodeStats{}; }

void AverageRunRecord(NodeStats& run) {
  for (std::size_t b = 0; b < run.baud_cps.size(); ++b) {
    if (run.baud_transfers[b] > 0) run.baud_cps[b] /= run.baud_transfers[b];
  }
  for (std::size_t k = 0; k < run.protocol_cps.size(); ++k) {
    if (run.protocol_transfers[k] > 0) run.protocol_cps[k] /= run.protocol_transfers[k];
  }
}

void MergeNodeStats(const NodeStats& source, NodeStats& target) {
  // Packed date-times order as unsigned 32-bit numbers.
  const auto later = [](std::int32_t a, std::int32_t b) {
    return static_cast<std::uint32_t>(a) > static_cast<std::uint32_t>(b);
  };
  if (later(source.last_call, target.last_call) || target.last_call == 0) {
    target.last_call = source.last_call;
  }
  if ((source.first_call != 0 && later(target.first_call, source.first_call)) || target.first_call == 0) {
    target.first_call = source.first_call;
  }
  for (std::size_t a = 0; a < target.activity_counts.size(); ++a) {
    target.activity_counts[a] = AddWrapping(target.activity_counts[a], source.activity_counts[a]);
  }
  for (std::size_t b = 0; b < target.baud_calls.size(); ++b) {
    MergeClass(source.baud_calls[b], source.baud_cps[b], source.baud_transfers[b], target.baud_calls[b],
               target.baud_cps[b], target.baud_transfers[b]);
  }
  for (std::size_t k = 0; k < target.protocol_uses.size(); ++k) {
    MergeClass(source.protocol_uses[k], source.protocol_cps[k], source.protocol_transfers[k],
               target.protocol_uses[k], target.protocol_cps[k], target.protocol_transfers[k]);
  }
}

}  // namespace quorix
