// The line parser of the activity logs: header lines give a call's time
// stamp, caller and baud class; activity lines give transfer speeds,
// protocols, kinds of activity and the new-user mark.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "activity/caller_list.h"
#include "activity/node_stats.h"
#include "records/packed_datetime.h"
#include "text/text_set.h"

namespace quorix {

// A decimal whole number: leading blanks, an optional sign, then digits up to
// the end of the text. Anything else, a value outside 32 bits included, is
// not a number.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);
// The number, or 0 when the text is not one.
std::int32_t NumberOrZero(std::string_view text);

// The call's time from a header line: hour at 1-2, minute at 4-5, and the
// date in the last eight characters (mm?dd?yy). 0 when a field is not a
// number or the line is too short to hold a date.
PackedDateTime ParseLogTime(std::string_view line);

struct CallHeader {
  int baud_class = -1;  // -1: a local call, never listed
  CallerEntry entry;    // without its new-user mark
};

// Counts every baud label found in the line into the run record (the last
// one found is the call's class) and fills the caller entry.
CallHeader ParseCallHeader(std::string_view line, const ActivityLabels& labels, NodeStats& run, int node);

// The activity line rules over one run's labels, prepared once: every match
// text and marker of a line is looked for in a single pass over it.
class ActivityLineScanner {
 public:
  explicit ActivityLineScanner(const ActivityLabels& labels);

  // Counts one activity line of a call into the run record; `padded` as for
  // TextSet::Occurring.
  void Scan(std::string_view line, NodeStats& run, int baud_class, char& new_user_mark, bool padded = false) const;

 private:
  TextSet texts_;  // the activity texts, then the protocol texts, then the two markers
  std::array<std::int32_t, kBaudClasses> cps_limits_{};  // 3 x the baud label's number, in 32 bits
};

// The header line rules over one run's labels and one node, prepared once:
// the baud labels and the markers are looked for in a single pass.
class CallHeaderParser {
 public:
  CallHeaderParser(const ActivityLabels& labels, int node);

  // As ParseCallHeader; `padded` as for TextSet::Occurring.
  CallHeader Parse(std::string_view line, NodeStats& run, bool padded = false) const;

 private:
  TextSet texts_;  // the baud labels, then "[", "]", " at" and " on "
  std::array<std::string, kBaudClasses> baud_labels_;
  TruncatingString<3> node_;
};

// Counts one activity line of a call into the run record.
void ScanActivityLine(std::string_view line, NodeStats& run, const ActivityLabels& labels, int baud_class,
                      char& new_user_mark);

}  // namespace quorix
