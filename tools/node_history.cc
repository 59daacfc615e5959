#include "tools/node_history.h"

#include <cstdio>

#include "activity/node_stats.h"
#include "common/cp437.h"
#include "common/packed_datetime.h"
#include "settings/settings_record.h"
#include "tools/tool_error.h"

namespace quorix::tools {

namespace {

std::string Pad(std::string text, std::size_t width) {
  // Widths count glyphs, not UTF-8 bytes.
  std::size_t glyphs = 0;
  for (const char c : text) glyphs += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (glyphs < width) text.append(width - glyphs, ' ');
  return text;
}

std::string Number(long long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*lld", width, value);
  return text;
}

std::string LabelOr(const std::string& cp437, const std::string& fallback) {
  return cp437.empty() ? fallback : Cp437ToUtf8(cp437);
}

}  // namespace

std::string FormatCallTime(std::int32_t stored) {
  if (stored == 0) return "none";
  const DateTimeParts p = UnpackDateTime(static_cast<PackedDateTime>(stored));
  char text[80];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", p.month, p.day, p.year, p.hour, p.minute);
  return text;
}

Result<std::string> DescribeNodeHistory(std::span<const std::byte> file, const std::vector<int>& nodes) {
  for (const int n : nodes) {
    if (n < 1 || n > kNodeCount) return InvalidValue("node " + std::to_string(n), "node numbers run from 1 to 255");
  }
  const ActivityLabels labels = ActivityLabelsInFile(file);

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
    ++listed;
    out += "Node " + std::to_string(n) + "\n";
    out += "  First call   " + FormatCallTime(s.first_call) + "\n";
    out += "  Last call    " + FormatCallTime(s.last_call) + "\n";
    out += "  Baud class      Calls  Avg CPS  Transfers\n";
    for (int b = 0; b < kBaudClasses; ++b) {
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
  if (!named && listed == 0) out += "No node has any calls counted yet.\n";
  return out;
}

}  // namespace quorix::tools
