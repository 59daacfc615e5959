// The activity areas of the settings file: the ActivityLabels block at 2108
// and the history record of each node from 3308.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "activity/node_stats.h"
#include "files/file_system.h"
#include "settings/settings_record.h"

namespace quorix {

// The history records as the settings file held them when the labels were
// read: each node's cut-off for a log pass made ahead of the node's turn.
// The node's own read at its turn stays the one that counts.
class NodeRecordsAhead {
 public:
  // False when they could not be read.
  bool known() const { return known_; }
  // As ReadNodeRecord would give it then. Only when known.
  std::optional<NodeStats> Record(int node) const;

 private:
  friend Result<ActivityLabels> ReadActivityLabels(FileSystem&, std::string_view, NodeRecordsAhead*);
  bool known_ = false;
  std::vector<std::byte> bytes_;  // the file from the first node record on
};

// Reads the labels under the record-file open mode; a block cut short by the
// end of the file reads its missing bytes as zero. With `records_ahead`, the
// node records that follow the labels are read in the same open; a failure
// of that read leaves them unknown and is not one of the run's.
Result<ActivityLabels> ReadActivityLabels(FileSystem& files, std::string_view settings_path,
                                          NodeRecordsAhead* records_ahead = nullptr);

// A node's history record in the open settings file; nothing when the file
// ends at or before the record's offset. A record cut short by the end of the
// file reads its missing bytes as zero (writing it back completes it).
Result<std::optional<NodeStats>> ReadNodeRecord(File& settings, int node);

// Seeks to the node's record and writes it (220 bytes).
Status WriteNodeRecord(File& settings, int node, const NodeStats& history);

// The stored history record, read under the record-file open mode and closed
// again; nothing when it is missing.
Result<std::optional<NodeStats>> ReadStoredNodeRecord(FileSystem& files, std::string_view settings_path,
                                                      int node);

}  // namespace quorix
