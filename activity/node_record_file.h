// The activity areas of the settings file: the ActivityLabels block at 2108
// and the history record of each node from 3308.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "activity/node_stats.h"
#include "common/file_system.h"
#include "settings/settings_record.h"

namespace quorix {

// Reads the labels under the record-file open mode; a block cut short by the
// end of the file reads its missing bytes as zero.
Result<ActivityLabels> ReadActivityLabels(FileSystem& files, std::string_view settings_path);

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
