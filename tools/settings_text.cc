/*
 * Converts the settings file between its binary image and a TOML text that can be edited by hand.
 * Reading parses the whole text first, then lays its values over a default image through the field
 * writers, so a key that is not given keeps its default and the first refused value ends the work.
 * Printing goes the other way: it pads a short image with zeros and writes the reports, paths,
 * selection, labels and node history in turn. Both directions find their fields through the same
 * name table and node record layout, which keeps the printed keys and the accepted keys in step.
 * The template is a default image with some fields set, sent through the printing side.
 */
#include "tools/settings_text.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>

#include <toml++/toml.h>

#include "records/byte_reader.h"
#include "records/packed_datetime.h"
#include "settings/settings_record.h"
#include "text/text.h"
#include "tools/node_history.h"
#include "tools/range_list.h"
#include "tools/settings_fields.h"
#include "tools/tool_error.h"

namespace quorix::tools {

namespace {

// The log text to look for and the title shown for it. Both are views, which is fine for the
// string literals below; text built at run time would have to outlive the pair.
struct LabelPair {
  std::string_view match;
  std::string_view name;
};

// The position is the slot: entry 0 fills the label that messages call labels.baud.1, so
// reordering the list moves labels to other baud classes.
constexpr std::array<std::string_view, kBaudClasses> kDefaultBauds = {"300", "1200", "2400", "9600", "14400"};
constexpr std::array<LabelPair, kProtocolClasses> kDefaultProtocols = {{
    {"Zmodem", "Zmodem"},
    {"Ymodem", "Ymodem"},
    {"Xmodem", "Xmodem"},
    {"Kermit", "Kermit"},
    {"HS/Link", "HS/Link"},
    {"Bimodem", "Bimodem"},
    {"ASCII", "ASCII"},
}};
constexpr std::array<LabelPair, kActivityKinds> kDefaultActivities = {{
    {"Downloaded", "Files Downloaded"},
    {"Uploaded", "Files Uploaded"},
    {"Read message", "Messages Read"},
    {"Entered message", "Messages Entered"},
    {"New user added", "New Users"},
    {"Paged sysop", "Sysop Pages"},
    {"Opened door", "Doors Opened"},
    {"Bulletin", "Bulletins Read"},
    {"Searched files", "File Searches"},
    {"Listed files", "File Listings"},
    {"Chat", "Chat Sessions"},
    {"Questionnaire", "Questionnaires"},
    {"Password failure", "Password Failures"},
    {"Time limit", "Time Limits Reached"},
    {"Carrier lost", "Carriers Dropped"},
    {"Joined conference", "Conference Joins"},
    {"Logoff", "Normal Logoffs"},
}};

// The history keys: the node record's field names in snake case.
std::string HistoryKey(std::string_view field) {
  // Each capital letter becomes its small letter with an underscore before it, except at the
  // start: "HomeDir" would give "home_dir". Capitals in a row are split one by one, so "ABc" gives
  // "a_bc". Reading and printing both derive the key here, so renaming a field in the record
  // layout also changes the key that existing texts must use.
  std::string key;
  for (const char c : field) {
    if (c >= 'A' && c <= 'Z') {
      if (!key.empty()) key += '_';
      key += static_cast<char>(c - 'A' + 'a');
    } else {
      key += c;
    }
  }
  return key;
}

// The record's two single fields are packed date-times; the arrays are counters.
bool IsCallTime(const RecordField<NodeStats>& field) { return field.count == 1; }

std::span<std::int32_t> Counters(const RecordField<NodeStats>& field, NodeStats& stats) {
  // Picks the accessor for 32-bit values out of the field by its type. The span points into
  // `stats`, so writing through it fills the record, and it must not be used after the record is
  // gone. Call times come through here too, as a span of one value.
  return std::get<std::span<std::int32_t> (*)(NodeStats&)>(field.access)(stats);
}

// The names of one section, in the order the text shows them.
std::vector<const SettingName*> Section(std::string_view section) {
  // The pointers lead into the table behind SettingNames(), so nothing is copied, and the table's
  // order decides the order of the printed lines.
  std::vector<const SettingName*> names;
  for (const SettingName& name : SettingNames()) {
    if (name.section == section) names.push_back(&name);
  }
  return names;
}

// The setting of that key; an empty key names none (some settings are only
// reached through their elements' keys).
const SettingName* WholeNamed(std::string_view section, std::string_view key) {
  if (key.empty()) return nullptr;
  for (const SettingName* name : Section(section)) {
    if (name->key == key) return name;
  }
  return nullptr;
}

// A packed time as a TOML local date-time when it is a real one, else as its number.
std::string FormatPackedTime(std::int32_t stored) {
  // The plain number keeps a stored value that is no real date from being lost. TomlReader::Time
  // takes either form back.
  return IsoCallTime(stored).value_or(std::to_string(static_cast<PackedDateTime>(stored)));
}

// Builds the place shown in a refusal, such as "my.toml:12: paths.HomeDir". A line of 0 means the
// parser knows no position for the node, and then the number is left out.
std::string Where(std::string_view source, const toml::node& node, std::string_view field) {
  const auto& begin = node.source().begin;
  std::string text(source);
  if (begin.line > 0) text += ":" + std::to_string(begin.line);
  return text + ": " + std::string(field);
}

// Reads one TOML description onto the file image.
class TomlReader {
 public:
  // Keeps a reference to the image and a view of the source name, so both must outlive the reader.
  // The image has to be full size already, since the reader only overwrites fields and does not
  // grow it.
  TomlReader(std::vector<std::byte>& file, std::string_view source) : file_(file), source_(source) {}

  // A toml::table is sorted by key, not by place in the text, so with several mistakes the one
  // reported first need not be the topmost. Sections that are absent leave their part of the image
  // alone. After a refusal the sections handled earlier have already been written, so the caller
  // must drop the image.
  Status Read(const toml::table& root) {
    for (auto&& [key, node] : root) {
      const std::string_view name = key.str();
      // History has to be handled before the table check below, because [[history]] parses as an
      // array and would be refused there as not being a section.
      if (name == "history") {
        QX_TRY(ReadHistory(node));
        continue;
      }
      const toml::table* table = node.as_table();
      if (table == nullptr) return Fail(node, name, "expected a [" + std::string(name) + "] section");
      if (name == "reports") {
        QX_TRY(ReadReports(*table));
      } else if (name == "paths") {
        QX_TRY(ReadPaths(*table));
      } else if (name == "selection") {
        QX_TRY(ReadSelection(*table));
      } else if (name == "labels") {
        QX_TRY(ReadLabels(*table));
      } else {
        return Fail(node, name, "unknown section");
      }
    }
    return Status::Ok();
  }

 private:
  DosError Fail(const toml::node& node, std::string_view field, std::string_view what) const {
    return InvalidValue(Where(source_, node, field), what);
  }

  // Re-labels a refusal from the field writers with the source line.
  Status Located(Status status, const toml::node& node) const {
    // The field writers know the field's name but not the text it came from. For an invalid value
    // the error's path holds that name, and it is widened here to source, line and name. Errors
    // with another code keep their path, which need not be a field name.
    if (status.ok()) return status;
    DosError error = status.error();
    if (error.code == kInvalidValue) error.path = Where(source_, node, error.path);
    return error;
  }

  Result<std::string> Text(const toml::node& node, std::string_view field) const {
    if (const auto* text = node.as_string()) return text->get();
    return Fail(node, field, "expected a text in quotes");
  }

  Status PutTextNode(const toml::node& node, std::size_t offset, std::size_t capacity, std::string_view field) {
    // Numbers and booleans are not turned into text: a title of 42 must be written in quotes.
    QX_ASSIGN_OR_RETURN(const std::string text, Text(node, field));
    return Located(PutText(file_, offset, capacity, text, field), node);
  }

  Status ReadReports(const toml::table& table) {
    for (auto&& [key, node] : table) {
      const std::string field = "reports." + std::string(key.str());
      const SettingName* name = WholeNamed("reports", key.str());
      if (name == nullptr) return Fail(node, field, "unknown report switch");
      // Only the TOML values true and false are taken here. The words that ParseSwitchValue
      // accepts, such as "on" or "yes", would be strings and are refused.
      const auto* value = node.as_boolean();
      if (value == nullptr) return Fail(node, field, "expected true or false");
      PutSwitch(file_, SettingOffset(*name, 0), value->get());
    }
    return Status::Ok();
  }

  Status ReadPaths(const toml::table& table) {
    for (auto&& [key, node] : table) {
      const std::string field = "paths." + std::string(key.str());
      const SettingName* name = WholeNamed("paths", key.str());
      if (name == nullptr) return Fail(node, field, "unknown path");
      QX_TRY(PutTextNode(node, SettingOffset(*name, 0), LayoutField(*name).capacity, field));
    }
    return Status::Ok();
  }

  Status ReadSelection(const toml::table& table) {
    for (auto&& [key, node] : table) {
      const std::string field = "selection." + std::string(key.str());
      if (key.str() == "nodes" || key.str() == "areas") {
        const SettingName& name = *WholeNamed("selection", key.str());
        const FieldLayout& block = LayoutField(name);
        // The block's kind selects the writer, because the two blocks are read differently: a node
        // switch is on when non-zero, an area switch only when exactly 1.
        const bool nodes = block.kind == FieldKind::kSwitch;
        const int count = static_cast<int>(block.count);
        QX_ASSIGN_OR_RETURN(const std::string text, Text(node, field));
        auto parsed = ParseRanges(text, count, field);
        if (!parsed.ok()) return Located(parsed.status(), node);
        const std::size_t base = SettingOffset(name, 0);
        // The whole block is written, off as well as on, so the ranges replace the old selection
        // and do not add to it. Index 0 stands for number 1: for the nodes, "1-4" turns on the
        // bytes at base + 0 to base + 3 and turns off the other 251.
        for (int i = 0; i < count; ++i) {
          if (nodes) {
            PutSwitch(file_, base + i, parsed.value()[i]);
          } else {
            PutAreaSwitch(file_, base + i, parsed.value()[i]);
          }
        }
      } else if (key.str() == "excluded_users") {
        const auto* list = node.as_array();
        if (list == nullptr) return Fail(node, field, "expected a list of names");
        // The names are gathered before any slot is written, so an item that is not a text is
        // refused while the old list is still whole. An empty list is valid: it empties the first
        // slot, which reads back as no names.
        std::vector<std::string> names;
        for (const toml::node& item : *list) {
          QX_ASSIGN_OR_RETURN(std::string name, Text(item, field));
          names.push_back(std::move(name));
        }
        QX_TRY(Located(PutExcludedUsers(file_, names, field), node));
      } else {
        return Fail(node, field, "unknown selection");
      }
    }
    return Status::Ok();
  }

  // A list of label pairs ({ match = ..., name = ... }) onto consecutive slots.
  Status ReadPairs(const toml::node& node, std::string_view field, const SettingName& matches,
                   const SettingName& names) {
    // One count serves both fields, so `matches` and `names` must have the same number of slots.
    // The size check below comes before the first write and keeps the index inside the block.
    const int count = static_cast<int>(LayoutField(matches).count);
    const auto* list = node.as_array();
    if (list == nullptr) return Fail(node, field, "expected a list of { match = ..., name = ... }");
    if (static_cast<int>(list->size()) > count) {
      return Fail(node, field, "at most " + std::to_string(count) + " entries");
    }
    for (int i = 0; i < static_cast<int>(list->size()); ++i) {
      const toml::node& item = *list->get(static_cast<std::size_t>(i));
      const std::string entry = std::string(field) + "." + std::to_string(i + 1);
      const auto* pair = item.as_table();
      if (pair == nullptr) return Fail(item, entry, "expected { match = ..., name = ... }");
      // Either key may be left out, and that half of the slot then keeps what the image holds. The
      // list [{}, {}, { name = "X" }] for the protocols changes only labels.protocol.3.name, and
      // the slots behind the end of the list are not touched either.
      for (auto&& [key, value] : *pair) {
        const auto at = static_cast<std::size_t>(i);
        if (key.str() == "match") {
          QX_TRY(PutTextNode(value, SettingOffset(matches, at), LayoutField(matches).capacity, entry + ".match"));
        } else if (key.str() == "name") {
          QX_TRY(PutTextNode(value, SettingOffset(names, at), LayoutField(names).capacity, entry + ".name"));
        } else {
          return Fail(value, entry + "." + std::string(key.str()), "unknown key (match or name)");
        }
      }
    }
    return Status::Ok();
  }

  Status ReadLabels(const toml::table& table) {
    for (auto&& [key, node] : table) {
      const std::string_view name = key.str();
      const std::string field = "labels." + std::string(name);
      // A label found by its whole key is stored as one text at element 0, so only single texts
      // may have a whole key in the labels section. The lists are told apart by name in the
      // branches below.
      if (const SettingName* title = WholeNamed("labels", name); title != nullptr) {
        QX_TRY(PutTextNode(node, SettingOffset(*title, 0), LayoutField(*title).capacity, field));
      } else if (name == "baud") {
        const SettingName& bauds = SettingNamed("BaudLabels");
        const FieldLayout& layout = LayoutField(bauds);
        const auto* list = node.as_array();
        if (list == nullptr) return Fail(node, field, "expected a list of labels");
        // A shorter list is allowed and leaves the later labels at their defaults; a longer one
        // would write beyond the field.
        if (list->size() > layout.count) return Fail(node, field, "at most " + std::to_string(layout.count) + " labels");
        for (std::size_t b = 0; b < list->size(); ++b) {
          QX_TRY(PutTextNode(*list->get(b), SettingOffset(bauds, b), layout.capacity,
                             "labels.baud." + std::to_string(b + 1)));
        }
      } else if (name == "protocols") {
        // The TOML keys are plural, but refusals name the slot in the singular, such as
        // labels.protocol.2.match, which is a name that FindField accepts too.
        QX_TRY(ReadPairs(node, "labels.protocol", SettingNamed("ProtocolMatch"), SettingNamed("ProtocolNames")));
      } else if (name == "activities") {
        QX_TRY(ReadPairs(node, "labels.activity", SettingNamed("ActivityMatch"), SettingNamed("ActivityNames")));
      } else {
        return Fail(node, field, "unknown label");
      }
    }
    return Status::Ok();
  }

  Result<std::int32_t> Counter(const toml::node& node, std::string_view field) const {
    const auto* value = node.as_integer();
    if (value == nullptr) return Fail(node, field, "expected a whole number");
    const std::int64_t number = value->get();
    // TOML integers have 64 bits, so the range is checked before the cast, which would otherwise
    // drop the upper half without notice: 4294967297 would be stored as 1.
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
      return Fail(node, field, std::to_string(number) + " does not fit a signed 32-bit counter");
    }
    return static_cast<std::int32_t>(number);
  }

  Result<std::int32_t> Time(const toml::node& node, std::string_view field) const {
    // Only a full date with a time matches here; a date alone or a time alone falls through to the
    // integer check and is refused. A time zone is refused because the packed form has no room for
    // one.
    if (const auto* stamp = node.as_date_time()) {
      const toml::date_time& t = stamp->get();
      if (t.offset) return Fail(node, field, "give a local time, without a time zone");
      // What the packed form cannot hold is refused, not rounded. 14:05:01 would come back as a
      // different time, since seconds are stored in steps of two.
      if (t.date.year < 1980 || t.date.year > 2107 || t.time.second % 2 != 0 || t.time.nanosecond != 0) {
        return Fail(node, field, "the stored times run from 1980 to 2107 in two-second steps");
      }
      return static_cast<std::int32_t>(
          PackDateTime(t.date.year, t.date.month, t.date.day, t.time.hour, t.time.minute, t.time.second));
    }
    const auto* value = node.as_integer();
    if (value == nullptr) return Fail(node, field, "expected a date and time (1996-03-11T14:05:00) or a number");
    const std::int64_t number = value->get();
    // The limits cover both the signed and the unsigned reading of 32 bits, so -1 and 4294967295
    // are both accepted and store the same bits. This is wider than Counter, which takes only the
    // signed range.
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::uint32_t>::max()) {
      return Fail(node, field, std::to_string(number) + " does not fit 32 bits");
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
  }

  Status ReadHistory(const toml::node& node) {
    const auto* list = node.as_array();
    if (list == nullptr) return Fail(node, "history", "expected [[history]] entries");
    std::set<std::int64_t> seen;
    for (const toml::node& item : *list) {
      const auto* entry = item.as_table();
      if (entry == nullptr) return Fail(item, "history", "expected [[history]] entries");
      // The number is looked up before the other keys, since each later message and the final
      // store need it, wherever it stands in the entry.
      const auto* node_number = (*entry)["node"].as_integer();
      if (node_number == nullptr) return Fail(item, "history.node", "every [[history]] entry needs node = N");
      const std::int64_t n = node_number->get();
      // This check must come before the number is narrowed to int for StoreNodeStats.
      if (n < 1 || n > kNodeCount) return Fail(*node_number, "history.node", std::to_string(n) + " is outside 1 to 255");
      // An entry replaces a node's whole record, so a second one for the same node would silently
      // discard the first.
      if (!seen.insert(n).second) return Fail(*node_number, "history.node", "node " + std::to_string(n) + " given twice");
      const std::string prefix = "history.node" + std::to_string(n) + ".";
      // Each entry fills a record of its own, so no value carries over from the node before it.
      NodeStats stats;
      for (auto&& [key, value] : *entry) {
        const std::string_view name = key.str();
        const std::string field = prefix + std::string(name);
        if (name == "node") continue;
        const RecordField<NodeStats>* found = nullptr;
        for (const RecordField<NodeStats>& candidate : kNodeStatsLayout) {
          if (HistoryKey(candidate.name) == name) found = &candidate;
        }
        if (found == nullptr) return Fail(value, field, "unknown statistics field");
        const std::span<std::int32_t> values = Counters(*found, stats);
        if (IsCallTime(*found)) {
          QX_ASSIGN_OR_RETURN(values[0], Time(value, field));
          continue;
        }
        // A list may be shorter than the field, and the counters it does not reach stay as they
        // are in the new record. A longer list is refused before anything is written through the
        // span.
        const auto* numbers = value.as_array();
        if (numbers == nullptr || numbers->size() > values.size()) {
          return Fail(value, field, "expected a list of at most " + std::to_string(values.size()) + " numbers");
        }
        for (std::size_t i = 0; i < numbers->size(); ++i) {
          QX_ASSIGN_OR_RETURN(values[i], Counter(*numbers->get(i), field));
        }
      }
      // Reached only when the whole entry was accepted, so a refused entry leaves this node's
      // record in the image unchanged.
      StoreNodeStats(file_, static_cast<int>(n), stats);
    }
    return Status::Ok();
  }

  std::vector<std::byte>& file_;
  std::string_view source_;
};

// What each field means, written above it by `show`.
std::string_view MeaningOf(std::string_view key) {
  struct Meaning {
    std::string_view key;
    std::string_view text;
  };
  // Looked up by the exact key as printed, so "protocols" and not "protocol". A key without a row
  // gives an empty text, and AppendLine then writes no comment line. The two pair lists print
  // their meaning without that test, so their rows have to stay.
  constexpr Meaning kMeanings[] = {
      {"FileList", "write the file list bulletin (ListPath)"},
      {"TopFiles", "write the top downloaded files bulletin (TopPath); only together with FileList"},
      {"TopUpDn", "write the top uploaders and downloaders bulletin (TransfersPath)"},
      {"TopCall", "write the top callers and message writers bulletin (CallersPath)"},
      {"ActLog", "count the nodes' new calls into their history and write a bulletin per node"},
      {"CombLog", "write the system activity bulletin over all nodes; only together with ActLog"},
      {"WhoYest", "write the who-called-yesterday bulletin (WhoCalledPath)"},
      {"DirVideo", "write quorix's own progress window straight into video memory (no effect on Linux)"},
      {"HomeDir", "the BBS host's folder with makewild.dat, the Activity.NNN logs and filearea.dat; ends in \\"},
      {"ActivityDir", "the folder the node activity bulletins go to; ends in \\"},
      {"ActivityPrefix", "the activity bulletins' name: prefix, node as three digits, .BBS (ACT001.BBS; ACT000 all nodes)"},
      {"ListPath", "the file list bulletin"},
      {"TopPath", "the top downloaded files bulletin"},
      {"TransfersPath", "the top uploaders and downloaders bulletin"},
      {"CallersPath", "the top callers and message writers bulletin"},
      {"WhoCalledPath", "the who-called-yesterday bulletin"},
      {"nodes", "the nodes whose activity logs are read, as ranges of 1 to 255"},
      {"areas", "the file areas listed, as ranges of 1 to 999"},
      {"excluded_users", "user names left out of the rankings (up to 10)"},
      {"title_line1", "the first title line of the activity bulletins"},
      {"title_line2", "the second title line of the activity bulletins"},
      {"baud", "the labels of the five baud classes"},
      {"protocols", "the log text that marks each transfer protocol, and its name in the bulletins"},
      {"activities", "the log text that marks each kind of caller activity, and its name in the bulletins"},
  };
  for (const Meaning& meaning : kMeanings) {
    if (meaning.key == key) return meaning.text;
  }
  return {};
}

// `value` goes out as it is, so the caller must pass finished TOML: a quoted text, a list, a
// number or a date.
void AppendLine(std::string& out, std::string_view key, std::string_view value) {
  if (const std::string_view meaning = MeaningOf(key); !meaning.empty()) out.append("# ").append(meaning).append("\n");
  out.append(key).append(" = ").append(value).append("\n");
}

}  // namespace

ActivityLabels DefaultActivityLabels() {
  ActivityLabels labels;
  labels.title_line1 = "Node Activity Report";
  labels.title_line2 = "Updated Every Day";
  for (int b = 0; b < kBaudClasses; ++b) labels.baud_labels[b] = kDefaultBauds[b];
  for (int k = 0; k < kProtocolClasses; ++k) {
    labels.protocol_match[k] = kDefaultProtocols[k].match;
    labels.protocol_names[k] = kDefaultProtocols[k].name;
  }
  for (int a = 0; a < kActivityKinds; ++a) {
    labels.activity_match[a] = kDefaultActivities[a].match;
    labels.activity_names[a] = kDefaultActivities[a].name;
  }
  return labels;
}

std::vector<std::byte> DefaultSettingsFile() {
  // The vector starts as zero bytes, which read as switches off and texts of length 0. Only the
  // activity prefix and the labels need values of their own.
  std::vector<std::byte> file(kFullSettingsFileSize);
  PutPString(file, settings_offset::kActivityPrefix, kActivityPrefixCapacity, "ACT");
  EncodeActivityLabels(DefaultActivityLabels(),
                       std::span<std::byte>(file).subspan(kActivityLabelsOffset, kActivityLabelsBytes));
  return file;
}

namespace {

// The TOML reader's complaint in the settings' terms: the key of the line and
// how to write its value. A bare 1-4 or C:\BBS\ is no TOML value (the reader
// takes 1-4 for the start of a date).
std::string TomlMistake(std::string_view text, std::size_t line_number, std::string_view description) {
  // Lines are counted from 1, as the parser counts them. If the number is 0 or lies beyond the
  // text, `line` stays empty, no equals sign is found, and the parser's own description is given.
  std::string_view line;
  for (std::size_t number = 1, start = 0; start <= text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (number == line_number) {
      line = text.substr(start, end - start);
      break;
    }
    start = end + 1;
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::string(description);
  const std::string_view key = TrimBlanks(line.substr(0, equals));
  std::string_view value = TrimBlanks(line.substr(equals + 1));
  // Drops a comment at the end of the line. For `nodes = 1-4 # first four` the key is nodes and
  // the value 1-4, so the message suggests nodes = "1-4".
  value = TrimBlanks(value.substr(0, value.find('#')));
  // A value that already starts with a quote has some other mistake, so advice to quote it would
  // mislead.
  if (key.empty() || value.empty() || value.front() == '"' || value.front() == '\'') return std::string(description);
  return std::string(key) + " = " + std::string(value) + " is no value the settings read; quote values with - or \\ "
         "in them: " + std::string(key) + " = \"" + std::string(value) + "\"";
}

}  // namespace

Result<std::vector<std::byte>> SettingsFromToml(std::string_view text, std::string_view source) {
  toml::table root;
  // The parser reports bad syntax by throwing. The exception is caught here and becomes an
  // ordinary refusal, so callers have only the Result to check.
  try {
    root = toml::parse(text, source);
  } catch (const toml::parse_error& error) {
    std::string where(source);
    const auto line_number = error.source().begin.line;
    if (line_number > 0) where += ":" + std::to_string(line_number);
    return InvalidValue(where, TomlMistake(text, line_number, error.description()));
  }
  // A fresh image for each call: when the reader refuses a value, the partly written image is
  // dropped with it and the caller gets only the error.
  std::vector<std::byte> file = DefaultSettingsFile();
  TomlReader reader(file, source);
  QX_TRY(reader.Read(root));
  return file;
}

std::string TemplateToml() {
  std::vector<std::byte> file = DefaultSettingsFile();
  for (const SettingName& name : SettingNames()) {
    if (name.section == "reports" && name.field != "DirVideo") PutSwitch(file, SettingOffset(name, 0), true);
  }
  const SettingName& nodes = SettingNamed("NodeSwitches");
  // Indexes 0 to 3 are nodes 1 to 4. The heading written at the end of this function states this
  // choice in words, as it does for the areas and folders, so both have to change together.
  for (std::size_t n = 0; n < 4; ++n) PutSwitch(file, SettingOffset(nodes, n), true);
  const SettingName& areas = SettingNamed("AreaSwitches");
  for (std::size_t k = 0; k < LayoutField(areas).count; ++k) PutAreaSwitch(file, SettingOffset(areas, k), true);
  // Keyed by layout field names. The activity prefix is not listed because the default image
  // already holds "ACT".
  const std::pair<std::string_view, std::string_view> kPaths[] = {
      {"HomeDir", "BBS\\"},           {"ActivityDir", "OUT\\"},          {"ListPath", "OUT\\FILES.TXT"},
      {"TopPath", "OUT\\TOPFILES.BBS"}, {"TransfersPath", "OUT\\TOPUPDN.BBS"}, {"CallersPath", "OUT\\TOPCALL.BBS"},
      {"WhoCalledPath", "OUT\\WHOCALLD.BBS"},
  };
  for (const auto& [field, value] : kPaths) {
    const SettingName& name = SettingNamed(field);
    (void)PutText(file, SettingOffset(name, 0), LayoutField(name).capacity, value, field);
  }
  std::string text = SettingsToToml(file, "template").value();
  // Replaces only the first line, the one that says the text came from show. The new heading has
  // no newline at its end because the old line's newline is kept, and the line about DOS paths
  // still follows.
  text.replace(0, text.find('\n'),
               "# A quorix settings template: every report on, nodes 1-4, file areas 1-999, the BBS host in BBS\\\n"
               "# and the bulletins in OUT\\. Edit it, then: quorix-cfg new QUORIXNT.CFG --from this-file");
  return text;
}

// Prefers single quotes, in which TOML takes a backslash as it stands, so a DOS path prints as
// 'OUT\FILES.TXT' without doubling. A text with a single quote or a control character needs the
// double-quoted form: O'Neil becomes "O'Neil".
std::string TomlString(std::string_view utf8) {
  bool literal = true;
  for (const char c : utf8) {
    // Without this cast the bytes of a UTF-8 character would be negative where char is signed, and
    // would be taken for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\'' || byte < 0x20 || byte == 0x7F) literal = false;
  }
  if (literal) return "'" + std::string(utf8) + "'";
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

Result<std::string> SettingsToToml(std::span<const std::byte> stored, std::string_view path) {
  // The settings record itself must be complete. A file that ends later, in the labels or the
  // history, is still printed, with notes in the text saying what was not there.
  if (stored.size() < kSettingsRecordSize) {
    return MakeDosError(kReadBeyondEnd, "reading", std::string(path),
                        "the file has " + std::to_string(stored.size()) + " bytes, fewer than the " +
                            std::to_string(kSettingsRecordSize) + "-byte settings record");
  }
  // Bytes the file does not reach read as zero, as the program reads them.
  std::vector<std::byte> file(stored.begin(), stored.end());
  // Only ever grows the copy. `stored` keeps the true length, which the notes on missing parts
  // below depend on.
  if (file.size() < kFullSettingsFileSize) file.resize(kFullSettingsFileSize);
  const ByteReader reader(file);
  // Gives the text already quoted for TOML, so its results go into lines and lists without further
  // treatment.
  auto text = [&](std::size_t offset, std::size_t capacity, std::string_view field) -> Result<std::string> {
    QX_ASSIGN_OR_RETURN(const std::string value, GetText(file, offset, capacity, field));
    return TomlString(value);
  };

  std::string out = "# Quorix settings, as quorix-cfg show prints them; quorix-cfg new --from reads them back.\n"
                    "# Paths are DOS paths as quorix takes them: relative ones from the folder quorix runs in.\n";
  // In TOML a key belongs to the last header above it, so each section must be complete before the
  // next header is written, and the [[history]] entries come last.
  out += "\n[reports]\n";
  for (const SettingName* name : Section("reports")) {
    // Prints how the byte reads, not the byte: a switch stored as 7 shows as true, and reading the
    // text back need not give 7 again.
    AppendLine(out, name->key, reader.U8(SettingOffset(*name, 0)) != 0 ? "true" : "false");
  }
  out += "\n[paths]\n";
  for (const SettingName* name : Section("paths")) {
    QX_ASSIGN_OR_RETURN(const std::string value, text(SettingOffset(*name, 0), LayoutField(*name).capacity,
                                                      "paths." + std::string(name->key)));
    AppendLine(out, name->key, value);
  }

  out += "\n[selection]\n";
  for (const std::string_view key : {"nodes", "areas"}) {
    const SettingName& name = *WholeNamed("selection", key);
    const FieldLayout& block = LayoutField(name);
    std::vector<bool> on(block.count);
    for (std::size_t i = 0; i < block.count; ++i) {
      const std::uint8_t byte = reader.U8(SettingOffset(name, i));
      // The same byte can read differently in the two blocks: a 2 is on for a node and off for an
      // area.
      on[i] = block.kind == FieldKind::kAreaSwitch ? AreaOn(byte) : byte != 0;
    }
    AppendLine(out, key, "\"" + FormatRanges(on) + "\"");
  }
  QX_ASSIGN_OR_RETURN(const std::vector<std::string> excluded, GetExcludedUsers(file));
  std::string list = "[";
  for (std::size_t i = 0; i < excluded.size(); ++i) list += (i ? ", " : "") + TomlString(excluded[i]);
  AppendLine(out, "excluded_users", list + "]");

  out += "\n[labels]\n";
  // Tests `stored`, because `file` has been padded and always reaches the end of the labels.
  if (stored.size() < kActivityLabelsOffset + kActivityLabelsBytes) {
    out += "# The file ends inside the labels block; the missing bytes read as zero.\n";
  }
  for (const std::string_view key : {"title_line1", "title_line2"}) {
    const SettingName& name = *WholeNamed("labels", key);
    QX_ASSIGN_OR_RETURN(const std::string title,
                        text(SettingOffset(name, 0), LayoutField(name).capacity, "labels." + std::string(key)));
    AppendLine(out, key, title);
  }
  const SettingName& bauds = SettingNamed("BaudLabels");
  std::string baud_list = "[";
  // Every slot is printed, even an empty one as ''. Were it left out, reading the text back would
  // put the default label in its place. The pair lists below keep to the same rule.
  for (std::size_t b = 0; b < LayoutField(bauds).count; ++b) {
    QX_ASSIGN_OR_RETURN(const std::string label, text(SettingOffset(bauds, b), LayoutField(bauds).capacity,
                                                      "labels.baud." + std::to_string(b + 1)));
    baud_list += (b ? ", " : "") + label;
  }
  AppendLine(out, "baud", baud_list + "]");
  auto pairs = [&](std::string_view key, std::string_view field, const SettingName& matches,
                   const SettingName& names) -> Status {
    out.append("# ").append(MeaningOf(key)).append("\n").append(key).append(" = [\n");
    for (std::size_t i = 0; i < LayoutField(matches).count; ++i) {
      const std::string entry = std::string(field) + "." + std::to_string(i + 1);
      QX_ASSIGN_OR_RETURN(const std::string match,
                          text(SettingOffset(matches, i), LayoutField(matches).capacity, entry + ".match"));
      QX_ASSIGN_OR_RETURN(const std::string name,
                          text(SettingOffset(names, i), LayoutField(names).capacity, entry + ".name"));
      // The comma after the last pair is allowed in a TOML array, so the last line needs no
      // special case.
      out += "  { match = " + match + ", name = " + name + " },\n";
    }
    out += "]\n";
    return Status::Ok();
  };
  QX_TRY(pairs("protocols", "labels.protocol", SettingNamed("ProtocolMatch"), SettingNamed("ProtocolNames")));
  QX_TRY(pairs("activities", "labels.activity", SettingNamed("ActivityMatch"), SettingNamed("ActivityNames")));

  // Counts only whole records: a file that ends two and a half records into the history gives 2.
  // The first case keeps the unsigned subtraction from wrapping round when the file ends before
  // the history, and the minimum ignores bytes behind the last node.
  const std::size_t reached =
      stored.size() <= kNodeStatsOffset ? 0 : std::min<std::size_t>(kNodeCount, (stored.size() - kNodeStatsOffset) / kNodeStatsSize);
  if (reached < static_cast<std::size_t>(kNodeCount)) {
    out += "\n# The file holds whole history records for nodes 1 to " + std::to_string(reached) +
           " only; quorix-cfg new writes all 255.\n";
  }
  for (int n = 1; n <= kNodeCount; ++n) {
    // Reads from the padded copy, so a record cut off by the end of the file shows its missing
    // bytes as zero. `stats` is not const because Counters takes a record it could change.
    NodeStats stats = NodeStatsInFile(file, n).value_or(NodeStats{});
    // A node without statistics gets no entry. Reading the text back leaves its record as the
    // default image has it.
    if (stats == NodeStats{}) continue;
    out += "\n# Node " + std::to_string(n) + "'s statistics, kept by quorix; times are local.\n[[history]]\nnode = " +
           std::to_string(n) + "\n";
    for (const RecordField<NodeStats>& field : kNodeStatsLayout) {
      const std::span<const std::int32_t> values = Counters(field, stats);
      // The single fields print as one date or number and the arrays as a list, even for one
      // value, matching the two forms that ReadHistory expects.
      if (IsCallTime(field)) {
        AppendLine(out, HistoryKey(field.name), FormatPackedTime(values[0]));
        continue;
      }
      std::string numbers = "[";
      for (std::size_t j = 0; j < values.size(); ++j) numbers += (j ? ", " : "") + std::to_string(values[j]);
      AppendLine(out, HistoryKey(field.name), numbers + "]");
    }
  }
  return out;
}

}  // namespace quorix::tools
