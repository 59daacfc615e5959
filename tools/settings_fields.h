// The fields of the settings file that the program reads, addressed by the
// names the settings tool uses ("paths.HomeDir", "labels.baud.3", ...), and
// the writers that change exactly their bytes. Where each field lies comes
// from the record layouts in settings/settings_record.h and activity/node_stats.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "activity/node_stats.h"
#include "records/record_layout.h"
#include "text/status.h"
#include "settings/settings_record.h"

namespace quorix::tools {

// How a settings tool name is read and written.
enum class SettingKind {
  kSwitch,       // one switch byte, on when non-zero
  kAreaSwitch,   // one area switch byte, on only when exactly 1
  kText,         // one length-prefixed string
  kSwitchRanges,  // a whole block of switches, as ranges
  kAreaRanges,    // a whole block of area switches, as ranges
  kTextList,     // a list of texts, up to the first empty slot
};

// Where a settings tool name points in the settings file.
struct FieldRef {
  SettingKind kind = SettingKind::kText;
  std::string name;          // canonical name, for messages
  std::size_t offset = 0;    // in the settings file
  std::size_t capacity = 0;  // characters of a text
  std::size_t count = 1;     // switches of a block, slots of a list
};

// The settings file's parts whose fields the tool names.
enum class SettingsPart { kRecord, kLabels };

// A settings tool name: a key naming a whole field of the record layout and
// keys naming its elements by number ("node.5", "protocol.2.match").
struct SettingName {
  std::string_view section;   // "reports", "paths", "selection" or "labels"
  std::string_view key;       // names the whole field; empty when none does
  std::string_view element;   // an element's key before its number; empty when none
  std::string_view suffix;    // an element's key after its number
  std::string_view numbered;  // what the numbers count, for messages
  SettingsPart part;
  std::string_view field;  // the field's name in its layout
};
std::span<const SettingName> SettingNames();
// The name of a layout field ("HomeDir", "BaudLabels").
const SettingName& SettingNamed(std::string_view field);

// The layout field a name refers to.
const FieldLayout& LayoutField(const SettingName& name);
// Offset in the settings file of element `index0` of a name's field.
std::size_t SettingOffset(const SettingName& name, std::size_t index0);

// Names accepted: "FileList" or "reports.FileList", "HomeDir" or
// "paths.HomeDir", "nodes", "areas", "node.N", "area.N", "excluded_users",
// "excluded_users.N", "title_line1", "baud.N" (1-5), "protocol.N.match",
// "protocol.N.name" (1-7), "activity.N.match", "activity.N.name" (1-17),
// each optionally after "selection." or "labels.".
Result<FieldRef> FindField(std::string_view key);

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
