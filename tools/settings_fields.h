// The fields of the settings file that the program reads, addressed by the
// names the settings tool uses ("paths.HomeDir", "labels.baud.3", ...), and
// the writers that change exactly their bytes. Layouts come from
// settings/settings_record.h and activity/node_stats.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "activity/node_stats.h"
#include "common/status.h"
#include "settings/settings_record.h"

namespace quorix::tools {

// What a settings tool name refers to.
enum class FieldKind {
  kReportSwitch,   // one ReportFlags byte
  kText,           // a length-prefixed string
  kNodes,          // the whole NodeSwitches block, as ranges
  kAreas,          // the whole AreaSwitches block, as ranges
  kNode,           // one NodeSwitches byte
  kArea,           // one AreaSwitches byte
  kExcludedList,   // the ExcludedUsers list (up to the first empty slot)
};

struct FieldRef {
  FieldKind kind = FieldKind::kText;
  std::string name;          // canonical name, for messages
  std::size_t offset = 0;    // in the settings file
  std::size_t capacity = 0;  // characters of a text field
};

// Text fields of the SettingsRecord, in file order: name in [paths] and offset.
struct TextFieldInfo {
  std::string_view name;
  std::size_t offset;
  std::size_t capacity;
};
std::span<const TextFieldInfo> SettingsTextFields();

// Names accepted: "FileList" or "reports.FileList", "HomeDir" or
// "paths.HomeDir", "nodes", "areas", "node.N", "area.N", "excluded_users",
// "excluded_users.N", "title_line1", "baud.N" (1-5), "protocol.N.match",
// "protocol.N.name" (1-7), "activity.N.match", "activity.N.name" (1-17),
// each optionally after "selection." or "labels.".
Result<FieldRef> FindField(std::string_view key);

// Offsets of the label texts inside the settings file.
std::size_t BaudLabelOffset(int index0);
std::size_t ProtocolMatchOffset(int index0);
std::size_t ProtocolNameOffset(int index0);
std::size_t ActivityMatchOffset(int index0);
std::size_t ActivityNameOffset(int index0);
std::size_t ExcludedSlotOffset(int index0);

// Reads a text field as UTF-8. A byte that would not read back the same from
// UTF-8 (a 0 byte shows as a blank) is refused, naming the field.
Result<std::string> GetText(std::span<const std::byte> file, std::size_t offset,
                            std::size_t capacity, std::string_view field);
// Stores UTF-8 text as code page 437; a character outside code page 437 or a
// text longer than the capacity is refused. The bytes change only when the
// value does, and the bytes behind the new text are left as they were.
Status PutText(std::span<std::byte> file, std::size_t offset, std::size_t capacity,
               std::string_view utf8, std::string_view field);

// A switch read as the program reads it: on when non-zero (area switches:
// only when exactly 1). Writing changes the byte only when its reading changes.
void PutSwitch(std::span<std::byte> file, std::size_t offset, bool on);
void PutAreaSwitch(std::span<std::byte> file, std::size_t offset, bool on);
bool AreaOn(std::uint8_t byte);

// The ExcludedUsers names as the program reads them: up to the first empty slot.
Result<std::vector<std::string>> GetExcludedUsers(std::span<const std::byte> file);
// Stores the names into slots 1 to k and empties slot k + 1 (if there is one).
Status PutExcludedUsers(std::span<std::byte> file, const std::vector<std::string>& names,
                        std::string_view field);

// Parses "on"/"off", "true"/"false", "yes"/"no", "1"/"0".
Result<bool> ParseSwitchValue(std::string_view text, std::string_view field);

// Applies "KEY=VALUE" to the file image; on a refused value the image may be
// partly changed, so callers apply to a copy.
Status ApplyAssignment(std::vector<std::byte>& file, std::string_view assignment);
// Applies all assignments to a copy and gives it, or the first refusal.
Result<std::vector<std::byte>> ApplyAssignments(std::span<const std::byte> file,
                                                const std::vector<std::string>& assignments);

}  // namespace quorix::tools
