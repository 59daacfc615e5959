// The run's figures as the reports ranked and showed them, gathered for the
// run record (--history). Texts are the host's code page 437 bytes. A report
// fills its part only when it ran; a part it did not fill stays unset.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

// The parts of the record, each filled by the report it comes from.

// One node's (or the system's) figures of this run.
struct RecordFigures {
  std::array<std::int32_t, 5> calls{};  // per baud class
  std::array<std::int32_t, 5> cps{};    // average CPS per baud class
  std::array<std::int32_t, 7> protocol_uses{};
  std::array<std::int32_t, 7> protocol_cps{};
  std::array<std::int32_t, 17> activity{};
};
struct RecordNodeFigures {
  int node = 0;
  RecordFigures figures;
};
// The activity bulletins' part (ActLog).
struct RecordActivity {
  std::array<std::string, 7> protocol_names;
  std::array<std::string, 17> activity_names;
  std::vector<RecordNodeFigures> nodes;  // each node counted, ascending
  RecordFigures system;
  std::int64_t calls_counted = 0;
  std::int64_t new_users = 0;
};
// A text of at most N bytes kept in place: a large run lists a million
// calls, and none of them takes an allocation of its own.
template <std::size_t N>
class RecordShortText {
 public:
  RecordShortText() = default;
  RecordShortText(std::string_view text) : size_(static_cast<std::uint8_t>(std::min(text.size(), N))) {  // NOLINT
    std::memcpy(bytes_.data(), text.data(), size_);
  }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, N> bytes_{};
  std::uint8_t size_ = 0;
};
// One call of the who-called bulletin.
struct RecordCall {
  std::uint32_t time = 0;  // packed DOS date and time of the call
  RecordShortText<24> name;
  RecordShortText<24> location;
  std::uint16_t node = 0;
  RecordShortText<10> baud;
  bool new_user = false;
};
struct RecordFileArea {
  unsigned area = 0;
  std::string name;
  std::int64_t files = 0;
  std::int64_t kilobytes = 0;  // rounded
  std::int64_t downloads = 0;
};
struct RecordFileTotals {
  std::vector<RecordFileArea> areas;  // in list order
  std::int64_t files = 0;
  std::int64_t kilobytes = 0;
  std::int64_t downloads = 0;
};
struct RecordRanked {
  std::string name;
  std::string area;  // the top files' area name; empty elsewhere
  std::int64_t value = 0;
};

struct RunRecord {
  using Figures = RecordFigures;
  using NodeFigures = RecordNodeFigures;
  using Activity = RecordActivity;
  using Call = RecordCall;
  using FileArea = RecordFileArea;
  using FileTotals = RecordFileTotals;
  using Ranked = RecordRanked;

  std::optional<std::array<std::string, 5>> baud_labels;  // with the activity or who-called part
  std::optional<Activity> activity;
  std::optional<std::vector<Call>> calls;  // who-called, in the bulletin's order
  std::optional<FileTotals> files;
  std::optional<std::vector<Ranked>> top_callers;
  std::optional<std::vector<Ranked>> top_messages;
  std::optional<std::vector<Ranked>> top_uploads;
  std::optional<std::vector<Ranked>> top_downloads;
  std::optional<std::vector<Ranked>> top_files;
};

}  // namespace quorix
