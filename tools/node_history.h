// The history records of the settings file decoded for a person to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "text/status.h"

namespace quorix::tools {

// First and last call as dates and times, calls per baud class, CPS
// averages, protocol and activity counts with their names, for each node.
// With no nodes named, every node that has a record with calls is shown;
// a named node is shown even when it has none. A named node outside 1 to
// 255 is refused; one whose record the file does not reach is reported so.
Result<std::string> DescribeNodeHistory(std::span<const std::byte> file, const std::vector<int>& nodes);

// The same as JSON, for scripts and monitoring. The schema is stable (new
// keys may be added, none change meaning):
//   { "schema": "quorix-node-stats/1",
//     "nodes": [ { "node": 1, "has_record": true,
//                  "first_call": "1996-03-11T14:05:06" or null, "first_call_packed": 541491331,
//                  "last_call": ..., "last_call_packed": ...,
//                  "baud_classes": [ { "label": "300", "calls": 12, "average_cps": 27, "transfers": 3 }, x5 ],
//                  "protocols": [ { "name": "Zmodem", "uses": 4, "average_cps": 1058, "transfers": 4 }, x7 ],
//                  "activities": [ { "name": "Files Downloaded", "count": 50 }, x17 ] } ] }
// Times are local, ISO 8601, null when none or not a valid date (the packed
// number is given beside them). last_call is the log position: the next run
// counts the calls logged after it. A named node the file holds no complete
// record for is { "node": N, "has_record": false }.
Result<std::string> NodeHistoryJson(std::span<const std::byte> file, const std::vector<int>& nodes);

// A packed date-time as ISO 8601 local time ("1996-03-11T14:05:06"); nothing
// for 0 and for a value that is no real date and time.
std::optional<std::string> IsoCallTime(std::int32_t stored);

// IsoCallTime for a person: "none" for 0, the number for a value that is no date.
std::string FormatCallTime(std::int32_t stored);

}  // namespace quorix::tools
