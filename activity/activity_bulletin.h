// The activity bulletin of one node or of the whole system: calls per baud
// class, transfer speeds per baud class and protocol, and seventeen activity
// counters, for the last run ("24Hr"), all runs ("History") and per day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "activity/node_stats.h"
#include "files/clock.h"
#include "files/file_system.h"
#include "records/packed_datetime.h"

namespace quorix {

// Days the history covers, in packed-date units (it is not a calendar day
// count): (now - first_call + 10000) div 65536 in signed 32-bit arithmetic,
// at least 1.
std::int32_t DayCount(PackedDateTime now, std::int32_t first_call);

// "Since Mar 05 1991" for the first call counted; blanks while there is none.
std::string SinceText(std::int32_t first_call);

// The 19-character label written down the bulletin's right margin.
std::string MarginLabel();

enum class BulletinScope { kNode, kSystem };

// Writes the 24-line bulletin. `number` is the node number of a node
// bulletin or the node count of the system bulletin; `run` is the averaged
// run record (or the run totals), `history` the history record (totals).
// Gives the bulletin's size in bytes.
Result<std::uint64_t> WriteActivityBulletin(FileSystem& files, Clock& clock, std::string_view path,
                                            const NodeStats& run, const NodeStats& history,
                                            const ActivityLabels& labels, int number, BulletinScope scope);

}  // namespace quorix
