/*
 * Turns the node records of a settings file into a text listing or a JSON document. Both forms
 * check the node numbers, fetch the activity labels once, then read one record per node and skip
 * the untouched ones unless they were named. They share IsoCallTime for dates, but differ in the
 * order of nodes and in how they treat empty labels.
 */
#include "tools/node_history.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "activity/node_stats.h"
#include "text/cp437.h"
#include "records/packed_datetime.h"
#include "settings/settings_record.h"
#include "tools/tool_error.h"

namespace quorix::tools {

namespace {

std::string Pad(std::string text, std::size_t width) {
  // Widths count glyphs, not UTF-8 bytes.
  std::size_t glyphs = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
  // accented letter counts as one glyph. Text wider than width is kept whole and pushes its line's
  // later columns to the right.
  for (const char c : text) glyphs += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (glyphs < width) text.append(width - glyphs, ' ');
  return text;
}

std::string Number(long long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*lld", width, value);
  return text;
}

// Gives the text listing a numbered name such as "class 2" where the file has an empty label; the
// JSON keeps the empty string.
std::string LabelOr(const std::string& cp437, const std::string& fallback) {
  return cp437.empty() ? fallback : Cp437ToUtf8(cp437);
}

}  // namespace

// Unpacks the value, checks the parts, then packs them again: only a value that comes back
// unchanged is taken as a date.
std::optional<std::string> IsoCallTime(std::int32_t stored) {
  const auto value = static_cast<PackedDateTime>(stored);
  const DateTimeParts p = UnpackDateTime(value);
  const std::chrono::year_month_day date{std::chrono::year{p.year}, std::chrono::month{static_cast<unsigned>(p.month)},
                                         std::chrono::day{static_cast<unsigned>(p.day)}};
  // The order matters: the ranges are tested first, so PackDateTime is called only with a real
  // date and time. The latest second accepted is 58.
  const bool real = value != 0 && date.ok() && p.hour <= 23 && p.minute <= 59 && p.second <= 58 &&
                    PackDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second) == value;
  if (!real) return std::nullopt;
  char text[80];  // room for any int parts
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return text;
}

std::string FormatCallTime(std::int32_t stored) {
  // Tested first because IsoCallTime gives nothing for 0 as well, and 0 would otherwise read as
  // "not a date".
  if (stored == 0) return "none";
  // The number is shown unsigned: a stored -1 appears as 4294967295.
  return IsoCallTime(stored).value_or("not a date (" + std::to_string(static_cast<std::uint32_t>(stored)) + ")");
}

Result<std::string> NodeHistoryJson(std::span<const std::byte> file, const std::vector<int>& nodes) {
  using Json = nlohmann::ordered_json;
  // Runs over the whole list before anything is built, so one bad number refuses the request.
  for (const int n : nodes) {
    if (n < 1 || n > kNodeCount) return InvalidValue("node " + std::to_string(n), "node numbers run from 1 to 255");
  }
  const ActivityLabels labels = ActivityLabelsInFile(file);
  auto label = [](const std::string& cp437) { return Cp437ToUtf8(cp437); };
  auto time = [](std::int32_t stored) -> Json {
    const auto iso = IsoCallTime(stored);
    return iso ? Json(*iso) : Json(nullptr);
  };
  Json shown = Json::array();
  // Walks the node numbers, not the caller's list, so the output is ascending and free of repeats:
  // 7, 3, 7 gives 3 and 7.
  for (int n = 1; n <= kNodeCount; ++n) {
    const bool named = std::find(nodes.begin(), nodes.end(), n) != nodes.end();
    if (!nodes.empty() && !named) continue;
    const std::optional<NodeStats> stored = NodeStatsInFile(file, n);
    if (!stored) {
      if (named) shown.push_back({{"node", n}, {"has_record", false}});
      continue;
    }
    const NodeStats& s = *stored;
    // A record equal to a default NodeStats has nothing counted. The comparison covers the whole
    // record, so a node with any figure in it is shown even without call times.
    if (!named && s == NodeStats{}) continue;
    Json node = {{"node", n},
                 {"has_record", true},
                 {"first_call", time(s.first_call)},
                 {"first_call_packed", static_cast<std::uint32_t>(s.first_call)},
                 {"last_call", time(s.last_call)},
                 {"last_call_packed", static_cast<std::uint32_t>(s.last_call)}};
    Json bauds = Json::array();
    for (int b = 0; b < kBaudClasses; ++b) {
      bauds.push_back({{"label", label(labels.baud_labels[b])},
                       {"calls", s.baud_calls[b]},
                       {"average_cps", s.baud_cps[b]},
                       {"transfers", s.baud_transfers[b]}});
    }
    node["baud_classes"] = std::move(bauds);
    Json protocols = Json::array();
    for (int k = 0; k < kProtocolClasses; ++k) {
      protocols.push_back({{"name", label(labels.protocol_names[k])},
                           {"uses", s.protocol_uses[k]},
                           {"average_cps", s.protocol_cps[k]},
                           {"transfers", s.protocol_transfers[k]}});
    }
    node["protocols"] = std::move(protocols);
    Json activities = Json::array();
    for (int a = 0; a < kActivityKinds; ++a) {
      activities.push_back({{"name", label(labels.activity_names[a])}, {"count", s.activity_counts[a]}});
    }
    node["activities"] = std::move(activities);
    shown.push_back(std::move(node));
  }
  const Json document = {{"schema", "quorix-node-stats/1"}, {"nodes", std::move(shown)}};
  // With the replace handler a byte sequence that is not valid UTF-8 becomes a replacement
  // character; the library's default would throw.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<std::string> DescribeNodeHistory(std::span<const std::byte> file, const std::vector<int>& nodes) {
  for (const int n : nodes) {
    if (n < 1 || n > kNodeCount) return InvalidValue("node " + std::to_string(n), "node numbers run from 1 to 255");
  }
  const ActivityLabels labels = ActivityLabelsInFile(file);

  // Keeps the caller's order and repeats, unlike the JSON: 7, 3, 7 lists node 7 twice.
  std::vector<int> shown = nodes;
  const bool named = !nodes.empty();
  if (!named) {
    for (int n = 1; n <= kNodeCount; ++n) shown.push_back(n);
  }
  std::string out;
  int listed = 0;
  for (const int n : shown) {
    const std::optional<NodeStats> stored = NodeStatsInFile(file, n);
    if (!stored) {
      if (named) out += "Node " + std::to_string(n) + ": the settings file holds no complete record for it\n\n";
      continue;
    }
    const NodeStats& s = *stored;
    if (!named && s == NodeStats{}) continue;
    // Counts only records printed in full, which the closing message depends on.
    ++listed;
    out += "Node " + std::to_string(n) + "\n";
    out += "  First call   " + FormatCallTime(s.first_call) + "\n";
    out += "  Last call    " + FormatCallTime(s.last_call) + "\n";
    out += "  Baud class      Calls  Avg CPS  Transfers\n";
    for (int b = 0; b < kBaudClasses; ++b) {
      // The widths must match the heading above: 4 blanks, 11 for the label and 8 for the number
      // end at column 23, where "Calls" ends.
      out += "    " + Pad(LabelOr(labels.baud_labels[b], "class " + std::to_string(b + 1)), 11) +
             Number(s.baud_calls[b], 8) + Number(s.baud_cps[b], 9) + Number(s.baud_transfers[b], 11) + "\n";
    }
    out += "  Protocol         Uses  Avg CPS  Transfers\n";
    for (int k = 0; k < kProtocolClasses; ++k) {
      out += "    " + Pad(LabelOr(labels.protocol_names[k], "protocol " + std::to_string(k + 1)), 11) +
             Number(s.protocol_uses[k], 8) + Number(s.protocol_cps[k], 9) + Number(s.protocol_transfers[k], 11) +
             "\n";
    }
    out += "  Activity                  Count\n";
    for (int a = 0; a < kActivityKinds; ++a) {
      out += "    " + Pad(LabelOr(labels.activity_names[a], "activity " + std::to_string(a + 1)), 22) +
             Number(s.activity_counts[a], 7) + "\n";
    }
    out += "\n";
  }
  // A named node always leaves some text, so only an unnamed request can come out empty. A file
  // too short for any record ends here too.
  if (!named && listed == 0) out += "No node has any calls counted yet.\n";
  return out;
}

}  // namespace quorix::tools
