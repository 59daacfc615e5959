/*
 * Turns setting keys into byte positions in a settings file and edits the bytes there.
 * ApplyAssignments copies the file and passes each KEY=VALUE to ApplyAssignment, which resolves
 * the key with FindField, parses the value by the kind in the FieldRef and calls the matching Put
 * function. Offsets count from the start of the file, for the settings record as well as for the
 * activity labels behind it. The Put functions leave bytes alone that already mean the wanted
 * value. PutSwitch and PutAreaSwitch check no bounds, so CheckReach has to come first.
 */
#include "tools/settings_fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <vector>

#include "activity/node_stats.h"
#include "records/byte_reader.h"
#include "text/cp437.h"
#include "text/fixed_string.h"
#include "text/text.h"
#include "tools/range_list.h"
#include "tools/tool_error.h"

namespace quorix::tools {

namespace {

// Each row gives the section, the key of the whole field, the prefix and suffix around an
// element's number, the noun for range errors, the layout part and the layout's field name. A row
// with an empty key can be set only element by element. FindField takes the first row that fits,
// and rows may share a prefix, as protocol. does, if their suffixes differ.
constexpr SettingName kNames[] = {
    {"reports", "FileList", "", "", "", SettingsPart::kRecord, "FileList"},
    {"reports", "TopFiles", "", "", "", SettingsPart::kRecord, "TopFiles"},
    {"reports", "TopUpDn", "", "", "", SettingsPart::kRecord, "TopUpDn"},
    {"reports", "TopCall", "", "", "", SettingsPart::kRecord, "TopCall"},
    {"reports", "ActLog", "", "", "", SettingsPart::kRecord, "ActLog"},
    {"reports", "CombLog", "", "", "", SettingsPart::kRecord, "CombLog"},
    {"reports", "WhoYest", "", "", "", SettingsPart::kRecord, "WhoYest"},
    {"reports", "DirVideo", "", "", "", SettingsPart::kRecord, "DirVideo"},
    {"paths", "HomeDir", "", "", "", SettingsPart::kRecord, "HomeDir"},
    {"paths", "ActivityDir", "", "", "", SettingsPart::kRecord, "ActivityDir"},
    {"paths", "ActivityPrefix", "", "", "", SettingsPart::kRecord, "ActivityPrefix"},
    {"paths", "ListPath", "", "", "", SettingsPart::kRecord, "ListPath"},
    {"paths", "TopPath", "", "", "", SettingsPart::kRecord, "TopPath"},
    {"paths", "TransfersPath", "", "", "", SettingsPart::kRecord, "TransfersPath"},
    {"paths", "CallersPath", "", "", "", SettingsPart::kRecord, "CallersPath"},
    {"paths", "WhoCalledPath", "", "", "", SettingsPart::kRecord, "WhoCalledPath"},
    {"selection", "nodes", "node.", "", "node", SettingsPart::kRecord, "NodeSwitches"},
    {"selection", "areas", "area.", "", "file area", SettingsPart::kRecord, "AreaSwitches"},
    {"selection", "excluded_users", "excluded_users.", "", "excluded user slot", SettingsPart::kRecord,
     "ExcludedUsers"},
    {"labels", "title_line1", "", "", "", SettingsPart::kLabels, "TitleLine1"},
    {"labels", "title_line2", "", "", "", SettingsPart::kLabels, "TitleLine2"},
    {"labels", "", "baud.", "", "baud class", SettingsPart::kLabels, "BaudLabels"},
    {"labels", "", "protocol.", ".match", "protocol class", SettingsPart::kLabels, "ProtocolMatch"},
    {"labels", "", "protocol.", ".name", "protocol class", SettingsPart::kLabels, "ProtocolNames"},
    {"labels", "", "activity.", ".match", "activity kind", SettingsPart::kLabels, "ActivityMatch"},
    {"labels", "", "activity.", ".name", "activity kind", SettingsPart::kLabels, "ActivityNames"},
};

// A whole block of switches is set as ranges, a whole list of texts as a list.
SettingKind KindOf(const FieldLayout& field, bool whole) {
  // A field with a single element keeps its plain kind even when named whole, so it takes on or
  // off and not a range.
  const bool block = whole && field.count > 1;
  switch (field.kind) {
    case FieldKind::kAreaSwitch: return block ? SettingKind::kAreaRanges : SettingKind::kAreaSwitch;
    case FieldKind::kText: return block ? SettingKind::kTextList : SettingKind::kText;
    default: return block ? SettingKind::kSwitchRanges : SettingKind::kSwitch;
  }
}

FieldRef WholeField(const SettingName& name) {
  const FieldLayout& field = LayoutField(name);
  return FieldRef{KindOf(field, true), std::string(name.section) + "." + std::string(name.key),
                  SettingOffset(name, 0), field.capacity, field.count};
}

FieldRef ElementField(const SettingName& name, std::string_view key, int index) {
  const FieldLayout& field = LayoutField(name);
  // Keys count from 1 and the layout from 0, so node.3 becomes element 2. The name stays as the
  // user typed it, for the error messages.
  return FieldRef{KindOf(field, false), std::string(key), SettingOffset(name, static_cast<std::size_t>(index - 1)),
                  field.capacity, 1};
}

// Reads "N" or "N.rest" from the front of key; gives N (or -1).
int TakeIndex(std::string_view& key) {
  int value = -1;
  const auto* end = key.data() + key.size();
  const auto parsed = std::from_chars(key.data(), end, value);
  // No digits or a number too large for int gives -1 and leaves key as it was. A minus sign is
  // read, so -2 comes back as -2; the caller's range check turns down both.
  if (parsed.ec != std::errc() || parsed.ptr == key.data()) return -1;
  key.remove_prefix(static_cast<std::size_t>(parsed.ptr - key.data()));
  return value;
}

Status CheckReach(std::span<const std::byte> file, std::size_t offset, std::size_t size,
                  std::string_view field) {
  // A field that ends exactly at the end of the file fits: offset 100 with size 1 needs 101 bytes.
  if (offset + size > file.size()) {
    return InvalidValue(field, "the settings file ends at byte " + std::to_string(file.size()) +
                                   ", before this field");
  }
  return Status::Ok();
}

}  // namespace

std::span<const SettingName> SettingNames() { return kNames; }

const SettingName& SettingNamed(std::string_view field) {
  for (const SettingName& name : kNames) {
    if (name.field == field) return name;
  }
  // The names passed here come from the program and not from the user, so a miss is a programming
  // error and throws instead of returning a Status.
  throw std::logic_error("no settings name for a layout field");
}

const FieldLayout& LayoutField(const SettingName& name) {
  // The part decides which layout is searched; a field name in kNames must match that layout's
  // spelling, or every use of the row throws.
  const FieldLayout* field = name.part == SettingsPart::kRecord ? FindFieldNamed(kSettingsLayout, name.field)
                                                                : FindFieldNamed(kActivityLabelsLayout, name.field);
  if (field == nullptr) throw std::logic_error("a settings name without its layout field");
  return *field;
}

std::size_t SettingOffset(const SettingName& name, std::size_t index0) {
  // Label offsets are relative to their own layout, so the start of the labels is added to make
  // them positions in the file.
  const std::size_t base = name.part == SettingsPart::kRecord ? 0 : kActivityLabelsOffset;
  return base + LayoutField(name).element_offset(index0);
}

namespace {

// The whole field's key nearest to a mistyped one, as the settings spell it.
std::string NearestKey(std::string_view typed) {
  // Only the text after the last dot is compared, so a wrong or missing section does not add to
  // the distance: paths.HomDir is looked up as homdir.
  const std::string lower = AsciiLower(typed.substr(typed.rfind('.') == std::string_view::npos ? 0 : typed.rfind('.') + 1));
  std::string nearest;
  // The distance must stay below this limit, which grows with the word: 6 letters allow 2 edits,
  // 12 letters allow 4. On a tie the earlier row wins.
  std::size_t best = std::max<std::size_t>(3, lower.size() / 3 + 1);
  for (const SettingName& name : kNames) {
    // An empty key would be close to any very short word and give an empty suggestion.
    if (name.key.empty()) continue;
    const std::size_t distance = EditDistance(lower, AsciiLower(name.key));
    if (distance < best) {
      best = distance;
      nearest = std::string(name.key);
    }
  }
  return nearest;
}

}  // namespace

Result<FieldRef> FindField(std::string_view key) {
  // Keys are taken in any letter case ("homedir", "Node.3"); the section
  // prefix is optional, but paths and reports take a bare key only when it
  // has no dot.
  const std::string original(key);
  const std::string lower = AsciiLower(key);
  for (const SettingName& name : kNames) {
    std::string_view rest = lower;
    const std::string section = AsciiLower(name.section) + ".";
    // With its section removed, selection.node.3 goes on as node.3, the same text as the short
    // form.
    if (rest.substr(0, section.size()) == section) {
      rest.remove_prefix(section.size());
    } else if (!(name.section == "selection" || name.section == "labels" || rest.find('.') == std::string_view::npos)) {
      continue;
    }
    if (!name.key.empty() && rest == AsciiLower(name.key)) return WholeField(name);
    const std::string element = AsciiLower(name.element);
    // The prefix includes its dot, so "nodes" cannot be taken for an element of "node.".
    if (element.empty() || rest.substr(0, element.size()) != element) continue;
    rest.remove_prefix(element.size());
    const int count = static_cast<int>(LayoutField(name).count);
    const int index = TakeIndex(rest);
    // A bad number ends the search here, so node.0 is answered with the valid range and not with
    // "no such setting".
    if (index < 1 || index > count) {
      return CommandLineMistake(original,
                                std::string(name.numbered) + " numbers run from 1 to " + std::to_string(count));
    }
    // A suffix that does not fit moves on to the next row: protocol.2.name fails on the .match row
    // and is found on the .name row. Something like node.3x fits no row and ends as an unknown
    // setting.
    if (rest == AsciiLower(name.suffix)) return ElementField(name, original, index);
  }
  const std::string nearest = NearestKey(original);
  return CommandLineMistake(original, "no such setting" + (nearest.empty() ? std::string() : "; did you mean " + nearest + "?") +
                                          " (the keys: quorix-cfg set --help)");
}

Result<std::string> GetText(std::span<const std::byte> file, std::size_t offset, std::size_t capacity,
                            std::string_view field) {
  const ByteReader reader(file);
  // The length byte is checked before PString reads by it, so a damaged length is reported with
  // its value.
  if (reader.U8(offset) > capacity) {
    return InvalidValue(field, "length byte " + std::to_string(reader.U8(offset)) +
                                   " exceeds the field's " + std::to_string(capacity) + " characters");
  }
  const std::string cp437 = reader.PString(offset, capacity);
  std::string utf8 = Cp437ToUtf8(cp437);
  // The text must convert back to the same bytes; otherwise writing the shown text back would
  // change the setting.
  const std::optional<std::string> back = Utf8ToCp437(utf8);
  if (!back || *back != cp437) {
    // Converting the bytes one at a time finds the one to name in the message, with positions
    // counted from 1.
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
  // The length is measured after conversion, as the field holds code page 437 bytes: é takes two
  // bytes in UTF-8 but one here.
  if (cp437->size() > capacity) {
    return InvalidValue(field, Quoted(utf8) + " is " + std::to_string(cp437->size()) +
                                   " characters, longer than the field's " + std::to_string(capacity));
  }
  // The extra byte is the length byte. The whole field must lie in the file, even when the new
  // text is short.
  QX_TRY(CheckReach(file, offset, capacity + 1, field));
  const ByteReader reader(file);
  // An equal text returns without writing, which also keeps the bytes behind its end. The length
  // test comes first so that PString is not asked to read a damaged length; such a field is simply
  // overwritten.
  if (reader.U8(offset) <= capacity && reader.PString(offset, capacity) == *cp437) return Status::Ok();
  PutPString(file, offset, capacity, *cp437);
  return Status::Ok();
}

void PutSwitch(std::span<std::byte> file, std::size_t offset, bool on) {
  // Any byte other than 0 counts as on, so a stored 255 stays 255 when the switch is set on.
  const bool now = file[offset] != std::byte{0};
  if (now != on) file[offset] = std::byte{static_cast<unsigned char>(on ? 1 : 0)};
}

// Unlike the plain switches, an area is on only at exactly 1. A stored 255 is off: setting it off
// leaves it alone, and setting it on writes 1.
bool AreaOn(std::uint8_t byte) { return byte == 1; }

void PutAreaSwitch(std::span<std::byte> file, std::size_t offset, bool on) {
  const bool now = AreaOn(static_cast<std::uint8_t>(file[offset]));
  if (now != on) file[offset] = std::byte{static_cast<unsigned char>(on ? 1 : 0)};
}

Result<std::vector<std::string>> GetExcludedUsers(std::span<const std::byte> file) {
  const FieldLayout& slots = FieldNamed(kSettingsLayout, "ExcludedUsers");
  std::vector<std::string> names;
  for (std::size_t slot = 0; slot < slots.count; ++slot) {
    const std::size_t offset = slots.element_offset(slot);
    // An empty slot ends the list, so names left in later slots are not returned. The index is not
    // checked here, so the file must reach the slots.
    if (static_cast<std::uint8_t>(file[offset]) == 0) break;
    // One unreadable name fails the whole call, with its slot number counted from 1.
    QX_ASSIGN_OR_RETURN(std::string name, GetText(file, offset, slots.capacity,
                                                  "excluded_users." + std::to_string(slot + 1)));
    names.push_back(std::move(name));
  }
  return names;
}

Status PutExcludedUsers(std::span<std::byte> file, const std::vector<std::string>& names,
                        std::string_view field) {
  const FieldLayout& slots = FieldNamed(kSettingsLayout, "ExcludedUsers");
  if (names.size() > slots.count) {
    return InvalidValue(field, std::to_string(names.size()) + " names, but there are only " +
                                   std::to_string(slots.count) + " slots");
  }
  // The whole block of slots is checked before the first name goes in, so a short file is refused
  // untouched.
  QX_TRY(CheckReach(file, slots.offset, slots.end() - slots.offset, field));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string slot = std::string(field) + "." + std::to_string(i + 1);
    // GetExcludedUsers stops at a zero length, so "ANN,,BOB" would lose BOB and is refused at slot
    // 2. ANN is already written by then; ApplyAssignments drops its copy on such an error.
    if (names[i].empty()) return InvalidValue(slot, "an empty name would end the list here");
    QX_TRY(PutText(file, slots.element_offset(i), slots.capacity, names[i], slot));
  }
  // Clearing the length byte of the first free slot ends the list: after two names it is slot 3.
  // Old names further on keep their bytes but are no longer read. A full list needs no end mark,
  // as the reader stops at the slot count.
  if (names.size() < slots.count) {
    const std::size_t end = slots.element_offset(names.size());
    if (file[end] != std::byte{0}) file[end] = std::byte{0};
  }
  return Status::Ok();
}

Result<bool> ParseSwitchValue(std::string_view text, std::string_view field) {
  // The words must match exactly: ON or a value with a blank beside it is refused.
  if (text == "on" || text == "true" || text == "yes" || text == "1") return true;
  if (text == "off" || text == "false" || text == "no" || text == "0") return false;
  return InvalidValue(field, Quoted(text) + " is not on or off");
}

Status ApplyAssignment(std::vector<std::byte>& file, std::string_view assignment) {
  // The first equals sign splits the word, so a text value may contain more of them.
  const std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) {
    return CommandLineMistake(assignment, "expected KEY=VALUE, as in FileList=on");
  }
  QX_ASSIGN_OR_RETURN(const FieldRef field, FindField(TrimBlanks(assignment.substr(0, equals))));
  // The value is not trimmed, unlike the key, so blanks around a title are stored with it.
  const std::string_view value = assignment.substr(equals + 1);
  // HomeDir=C:\BBS\ FileList=on unquoted reaches here from a shell as the
  // one word "HomeDir=C:BBS FileList=on": backslashes taken, words joined.
  if (const std::size_t space = value.find(' '); space != std::string_view::npos) {
    const std::string_view next = TrimBlanks(value.substr(space + 1));
    const std::size_t next_equals = next.find('=');
    // Only a real key before the second equals sign is refused. title_line1=Top x=1 passes, as x
    // is no setting, but title_line1=Top FileList=on does not.
    if (next_equals != std::string_view::npos && FindField(TrimBlanks(next.substr(0, next_equals))).ok()) {
      return CommandLineMistake(field.name, Quoted(value) + " holds a second assignment: the shell joined the words "
                                            "and took the backslashes; quote each KEY=VALUE in single quotes, as in "
                                            "'HomeDir=C:\\BBS\\' FileList=on");
    }
  }
  switch (field.kind) {
    case SettingKind::kSwitch:
    case SettingKind::kAreaSwitch: {
      QX_ASSIGN_OR_RETURN(const bool on, ParseSwitchValue(value, field.name));
      QX_TRY(CheckReach(file, field.offset, 1, field.name));
      if (field.kind == SettingKind::kSwitch) {
        PutSwitch(file, field.offset, on);
      } else {
        PutAreaSwitch(file, field.offset, on);
      }
      return Status::Ok();
    }
    case SettingKind::kText:
      return PutText(file, field.offset, field.capacity, value, field.name);
    case SettingKind::kSwitchRanges:
    case SettingKind::kAreaRanges: {
      const int count = static_cast<int>(field.count);
      QX_ASSIGN_OR_RETURN(const std::vector<bool> on, ParseRanges(value, count, field.name));
      // The check covers the whole block before the loop, so a file that is too short is not left
      // with half its switches changed.
      QX_TRY(CheckReach(file, field.offset, field.count, field.name));
      // Switches lie one byte apart. Every one is set from the parsed ranges, so those outside the
      // ranges are turned off rather than left alone.
      for (int i = 0; i < count; ++i) {
        if (field.kind == SettingKind::kSwitchRanges) {
          PutSwitch(file, field.offset + i, on[i]);
        } else {
          PutAreaSwitch(file, field.offset + i, on[i]);
        }
      }
      return Status::Ok();
    }
    case SettingKind::kTextList: {
      std::vector<std::string> names;
      // A blank value means an empty list and clears the exclusions. Without this test the loop
      // would produce one empty name, which PutExcludedUsers refuses.
      if (!TrimBlanks(value).empty()) {
        std::size_t start = 0;
        // The comparison includes the end so that a closing comma yields a last, empty name:
        // "ANN,BOB," gives starts 0, 4 and 8, and the name at 8 is refused instead of being
        // dropped silently.
        while (start <= value.size()) {
          std::size_t comma = value.find(',', start);
          if (comma == std::string_view::npos) comma = value.size();
          names.emplace_back(TrimBlanks(value.substr(start, comma - start)));
          start = comma + 1;
        }
      }
      // This writes to the ExcludedUsers slots whatever offset the FieldRef holds, so another text
      // list that gets a key of its own needs its own branch.
      return PutExcludedUsers(file, names, field.name);
    }
  }
  return Status::Ok();
}

Result<std::vector<std::byte>> ApplyAssignments(std::span<const std::byte> file,
                                                const std::vector<std::string>& assignments) {
  // Working on a copy makes the call all or nothing: the first failing assignment returns its
  // error and the caller's bytes stay as they were. Assignments run in order, so the last one for
  // a key wins.
  std::vector<std::byte> changed(file.begin(), file.end());
  for (const std::string& assignment : assignments) QX_TRY(ApplyAssignment(changed, assignment));
  return changed;
}

}  // namespace quorix::tools
