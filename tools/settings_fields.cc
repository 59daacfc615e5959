#include "tools/settings_fields.h"

#include <array>
#include <charconv>

#include "common/byte_reader.h"
#include "common/cp437.h"
#include "common/text.h"
#include "tools/range_list.h"
#include "tools/tool_error.h"

namespace quorix::tools {

namespace {

constexpr std::array<TextFieldInfo, 8> kTextFields = {{
    {"HomeDir", settings_offset::kHomeDir, kPathCapacity},
    {"ActivityDir", settings_offset::kActivityDir, kPathCapacity},
    {"ActivityPrefix", settings_offset::kActivityPrefix, kActivityPrefixCapacity},
    {"ListPath", settings_offset::kListPath, kPathCapacity},
    {"TopPath", settings_offset::kTopPath, kPathCapacity},
    {"TransfersPath", settings_offset::kTransfersPath, kPathCapacity},
    {"CallersPath", settings_offset::kCallersPath, kPathCapacity},
    {"WhoCalledPath", settings_offset::kWhoCalledPath, kPathCapacity},
}};

bool StripPrefix(std::string_view& key, std::string_view prefix) {
  if (key.substr(0, prefix.size()) != prefix) return false;
  key.remove_prefix(prefix.size());
  return true;
}

// Reads "N" or "N.rest" from the front of key; gives N (or -1).
int TakeIndex(std::string_view& key) {
  int value = -1;
  const auto* end = key.data() + key.size();
  const auto parsed = std::from_chars(key.data(), end, value);
  if (parsed.ec != std::errc() || parsed.ptr == key.data()) return -1;
  key.remove_prefix(static_cast<std::size_t>(parsed.ptr - key.data()));
  return value;
}

Status CheckReach(std::span<const std::byte> file, std::size_t offset, std::size_t size,
                  std::string_view field) {
  if (offset + size > file.size()) {
    return InvalidValue(field, "the settings file ends at byte " + std::to_string(file.size()) +
                                   ", before this field");
  }
  return Status::Ok();
}

}  // namespace

std::span<const TextFieldInfo> SettingsTextFields() { return kTextFields; }

std::size_t BaudLabelOffset(int i) {
  return kActivityLabelsOffset + activity_labels_offset::kBaudLabels + (kBaudLabelCapacity + 1) * i;
}
std::size_t ProtocolMatchOffset(int i) {
  return kActivityLabelsOffset + activity_labels_offset::kProtocolMatch + (kMatchCapacity + 1) * i;
}
std::size_t ProtocolNameOffset(int i) {
  return kActivityLabelsOffset + activity_labels_offset::kProtocolNames + (kProtocolNameCapacity + 1) * i;
}
std::size_t ActivityMatchOffset(int i) {
  return kActivityLabelsOffset + activity_labels_offset::kActivityMatch + (kMatchCapacity + 1) * i;
}
std::size_t ActivityNameOffset(int i) {
  return kActivityLabelsOffset + activity_labels_offset::kActivityNames + (kActivityNameCapacity + 1) * i;
}
std::size_t ExcludedSlotOffset(int i) {
  return settings_offset::kExcludedUsers + (kExcludedUserCapacity + 1) * static_cast<std::size_t>(i);
}

Result<FieldRef> FindField(std::string_view key) {
  const std::string original(key);
  auto unknown = [&]() -> Result<FieldRef> {
    return InvalidValue(original, "no such setting (see quorix-cfg set --help)");
  };
  auto indexed = [&](int count, std::string_view what) -> Result<int> {
    const int index = TakeIndex(key);
    if (index < 1 || index > count) {
      return InvalidValue(original, std::string(what) + " numbers run from 1 to " + std::to_string(count));
    }
    return index;
  };

  if (StripPrefix(key, "reports.") || key.find('.') == std::string_view::npos) {
    for (int i = 0; i < 8; ++i) {
      if (key == kReportFlagNames[i]) {
        return FieldRef{FieldKind::kReportSwitch, "reports." + std::string(key),
                        settings_offset::kReportFlags + static_cast<std::size_t>(i), 0};
      }
    }
  }
  key = original;
  if (StripPrefix(key, "paths.") || key.find('.') == std::string_view::npos) {
    for (const TextFieldInfo& field : kTextFields) {
      if (key == field.name) {
        return FieldRef{FieldKind::kText, "paths." + std::string(key), field.offset, field.capacity};
      }
    }
  }
  key = original;
  StripPrefix(key, "selection.");
  if (key == "nodes") return FieldRef{FieldKind::kNodes, "selection.nodes", settings_offset::kNodeSwitches, 0};
  if (key == "areas") return FieldRef{FieldKind::kAreas, "selection.areas", settings_offset::kAreaSwitches, 0};
  if (key == "excluded_users") {
    return FieldRef{FieldKind::kExcludedList, "selection.excluded_users", settings_offset::kExcludedUsers, 0};
  }
  if (StripPrefix(key, "node.")) {
    QX_ASSIGN_OR_RETURN(const int node, indexed(kNodeCount, "node"));
    if (!key.empty()) return unknown();
    return FieldRef{FieldKind::kNode, original, settings_offset::kNodeSwitches + node - 1, 0};
  }
  if (StripPrefix(key, "area.")) {
    QX_ASSIGN_OR_RETURN(const int area, indexed(static_cast<int>(kAreaCount), "file area"));
    if (!key.empty()) return unknown();
    return FieldRef{FieldKind::kArea, original, settings_offset::kAreaSwitches + area - 1, 0};
  }
  if (StripPrefix(key, "excluded_users.")) {
    QX_ASSIGN_OR_RETURN(const int slot, indexed(static_cast<int>(kExcludedUserSlots), "excluded user slot"));
    if (!key.empty()) return unknown();
    return FieldRef{FieldKind::kText, original, ExcludedSlotOffset(slot - 1), kExcludedUserCapacity};
  }
  key = original;
  StripPrefix(key, "labels.");
  if (key == "title_line1" || key == "title_line2") {
    const std::size_t inner = key == "title_line1" ? activity_labels_offset::kTitleLine1
                                                   : activity_labels_offset::kTitleLine2;
    return FieldRef{FieldKind::kText, "labels." + std::string(key), kActivityLabelsOffset + inner, kTitleCapacity};
  }
  if (StripPrefix(key, "baud.")) {
    QX_ASSIGN_OR_RETURN(const int b, indexed(kBaudClasses, "baud class"));
    if (!key.empty()) return unknown();
    return FieldRef{FieldKind::kText, original, BaudLabelOffset(b - 1), kBaudLabelCapacity};
  }
  const bool protocol = StripPrefix(key, "protocol.");
  if (protocol || StripPrefix(key, "activity.")) {
    QX_ASSIGN_OR_RETURN(const int n, protocol ? indexed(kProtocolClasses, "protocol class")
                                              : indexed(kActivityKinds, "activity kind"));
    if (key == ".match") {
      return FieldRef{FieldKind::kText, original,
                      protocol ? ProtocolMatchOffset(n - 1) : ActivityMatchOffset(n - 1), kMatchCapacity};
    }
    if (key == ".name") {
      return FieldRef{FieldKind::kText, original,
                      protocol ? ProtocolNameOffset(n - 1) : ActivityNameOffset(n - 1),
                      protocol ? kProtocolNameCapacity : kActivityNameCapacity};
    }
    return unknown();
  }
  return unknown();
}

Result<std::string> GetText(std::span<const std::byte> file, std::size_t offset, std::size_t capacity,
                            std::string_view field) {
  const ByteReader reader(file);
  if (reader.U8(offset) > capacity) {
    return InvalidValue(field, "length byte " + std::to_string(reader.U8(offset)) +
                                   " exceeds the field's " + std::to_string(capacity) + " characters");
  }
  const std::string cp437 = reader.PString(offset, capacity);
  std::string utf8 = Cp437ToUtf8(cp437);
  const std::optional<std::string> back = Utf8ToCp437(utf8);
  if (!back || *back != cp437) {
    for (std::size_t i = 0; i < cp437.size(); ++i) {
      const auto one = Utf8ToCp437(Cp437ToUtf8(cp437.substr(i, 1)));
      if (!one || *one != cp437.substr(i, 1)) {
        return InvalidValue(field, "character " + std::to_string(i + 1) + " (byte " +
                                       std::to_string(static_cast<unsigned char>(cp437[i])) +
                                       ") cannot be shown as text");
      }
    }
  }
  return utf8;
}

Status PutText(std::span<std::byte> file, std::size_t offset, std::size_t capacity, std::string_view utf8,
               std::string_view field) {
  const std::optional<std::string> cp437 = Utf8ToCp437(utf8);
  if (!cp437) return InvalidValue(field, Quoted(utf8) + " has a character outside code page 437");
  if (cp437->size() > capacity) {
    return InvalidValue(field, Quoted(utf8) + " is " + std::to_string(cp437->size()) +
                                   " characters, longer than the field's " + std::to_string(capacity));
  }
  QX_TRY(CheckReach(file, offset, capacity + 1, field));
  const ByteReader reader(file);
  if (reader.U8(offset) <= capacity && reader.PString(offset, capacity) == *cp437) return Status::Ok();
  PutPString(file, offset, capacity, *cp437);
  return Status::Ok();
}

void PutSwitch(std::span<std::byte> file, std::size_t offset, bool on) {
  const bool now = file[offset] != std::byte{0};
  if (now != on) file[offset] = std::byte{static_cast<unsigned char>(on ? 1 : 0)};
}

bool AreaOn(std::uint8_t byte) { return byte == 1; }

void PutAreaSwitch(std::span<std::byte> file, std::size_t offset, bool on) {
  const bool now = AreaOn(static_cast<std::uint8_t>(file[offset]));
  if (now != on) file[offset] = std::byte{static_cast<unsigned char>(on ? 1 : 0)};
}

Result<std::vector<std::string>> GetExcludedUsers(std::span<const std::byte> file) {
  std::vector<std::string> names;
  for (int slot = 0; slot < static_cast<int>(kExcludedUserSlots); ++slot) {
    const std::size_t offset = ExcludedSlotOffset(slot);
    if (static_cast<std::uint8_t>(file[offset]) == 0) break;
    QX_ASSIGN_OR_RETURN(std::string name, GetText(file, offset, kExcludedUserCapacity,
                                                  "excluded_users." + std::to_string(slot + 1)));
    names.push_back(std::move(name));
  }
  return names;
}

Status PutExcludedUsers(std::span<std::byte> file, const std::vector<std::string>& names,
                        std::string_view field) {
  if (names.size() > kExcludedUserSlots) {
    return InvalidValue(field, std::to_string(names.size()) + " names, but there are only " +
                                   std::to_string(kExcludedUserSlots) + " slots");
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string slot = std::string(field) + "." + std::to_string(i + 1);
    if (names[i].empty()) return InvalidValue(slot, "an empty name would end the list here");
    QX_TRY(PutText(file, ExcludedSlotOffset(static_cast<int>(i)), kExcludedUserCapacity, names[i], slot));
  }
  if (names.size() < kExcludedUserSlots) {
    const std::size_t end = ExcludedSlotOffset(static_cast<int>(names.size()));
    if (file[end] != std::byte{0}) file[end] = std::byte{0};
  }
  return Status::Ok();
}

Result<bool> ParseSwitchValue(std::string_view text, std::string_view field) {
  if (text == "on" || text == "true" || text == "yes" || text == "1") return true;
  if (text == "off" || text == "false" || text == "no" || text == "0") return false;
  return InvalidValue(field, Quoted(text) + " is not on or off");
}

Status ApplyAssignment(std::vector<std::byte>& file, std::string_view assignment) {
  const std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) {
    return InvalidValue(assignment, "expected KEY=VALUE");
  }
  QX_ASSIGN_OR_RETURN(const FieldRef field, FindField(TrimBlanks(assignment.substr(0, equals))));
  const std::string_view value = assignment.substr(equals + 1);
  switch (field.kind) {
    case FieldKind::kReportSwitch:
    case FieldKind::kNode: {
      QX_ASSIGN_OR_RETURN(const bool on, ParseSwitchValue(value, field.name));
      QX_TRY(CheckReach(file, field.offset, 1, field.name));
      PutSwitch(file, field.offset, on);
      return Status::Ok();
    }
    case FieldKind::kArea: {
      QX_ASSIGN_OR_RETURN(const bool on, ParseSwitchValue(value, field.name));
      QX_TRY(CheckReach(file, field.offset, 1, field.name));
      PutAreaSwitch(file, field.offset, on);
      return Status::Ok();
    }
    case FieldKind::kText:
      return PutText(file, field.offset, field.capacity, value, field.name);
    case FieldKind::kNodes:
    case FieldKind::kAreas: {
      const bool nodes = field.kind == FieldKind::kNodes;
      const int count = nodes ? kNodeCount : static_cast<int>(kAreaCount);
      QX_ASSIGN_OR_RETURN(const std::vector<bool> on, ParseRanges(value, count, field.name));
      QX_TRY(CheckReach(file, field.offset, static_cast<std::size_t>(count), field.name));
      for (int i = 0; i < count; ++i) {
        if (nodes) {
          PutSwitch(file, field.offset + i, on[i]);
        } else {
          PutAreaSwitch(file, field.offset + i, on[i]);
        }
      }
      return Status::Ok();
    }
    case FieldKind::kExcludedList: {
      std::vector<std::string> names;
      if (!TrimBlanks(value).empty()) {
        std::size_t start = 0;
        while (start <= value.size()) {
          std::size_t comma = value.find(',', start);
          if (comma == std::string_view::npos) comma = value.size();
          names.emplace_back(TrimBlanks(value.substr(start, comma - start)));
          start = comma + 1;
        }
      }
      QX_TRY(CheckReach(file, settings_offset::kExcludedUsers, kExcludedUserSlots * (kExcludedUserCapacity + 1),
                        field.name));
      return PutExcludedUsers(file, names, field.name);
    }
  }
  return Status::Ok();
}

Result<std::vector<std::byte>> ApplyAssignments(std::span<const std::byte> file,
                                                const std::vector<std::string>& assignments) {
  std::vector<std::byte> changed(file.begin(), file.end());
  for (const std::string& assignment : assignments) QX_TRY(ApplyAssignment(changed, assignment));
  return changed;
}

}  // namespace quorix::tools
