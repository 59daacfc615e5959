/*
 * Turns a run's context and figures into JSON text, with report text converted from code page 437
 * to UTF-8. RunObject builds a tree that RunLine dumps on one line; WriteLastRun reopens that line
 * at its closing brace and appends the calls as hand-built text, passing it on in pieces. Keys
 * whose figures are absent from the record are mostly left out rather than written as zeros.
 * KeptRunLines goes the other way and filters the lines of an earlier file.
 */
#include "history/history_record.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>
#include <unordered_set>

#include "text/cp437.h"
#include "text/text.h"

namespace quorix {

namespace {

using Json = nlohmann::ordered_json;

std::string Utf8(std::string_view cp437) { return Cp437ToUtf8(cp437); }

// A label or name without the blanks that pad it in its field.
std::string_view TrimRight(std::string_view text) {
  // Only spaces are cut; text that is all spaces finds no end and becomes empty.
  const std::size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

std::string DateText(int year, int month, int day) {
  return ZeroPadded(static_cast<std::uint64_t>(year), 4) + "-" + ZeroPadded(static_cast<std::uint64_t>(month), 2) +
         "-" + ZeroPadded(static_cast<std::uint64_t>(day), 2);
}

template <std::size_t N>
Json Numbers(const std::array<std::int32_t, N>& values) {
  Json list = Json::array();
  for (const std::int32_t value : values) list.push_back(value);
  return list;
}

template <std::size_t N>
Json Texts(const std::array<std::string, N>& values) {
  Json list = Json::array();
  for (const std::string& value : values) list.push_back(Utf8(TrimRight(value)));
  return list;
}

void AddFigures(Json& object, const RunRecord::Figures& figures) {
  object["calls"] = Numbers(figures.calls);
  object["cps"] = Numbers(figures.cps);
  object["protocol_uses"] = Numbers(figures.protocol_uses);
  object["protocol_cps"] = Numbers(figures.protocol_cps);
  object["activity"] = Numbers(figures.activity);
}

Json RankedList(const std::vector<RunRecord::Ranked>& ranked, bool with_area) {
  // Made an array at once: a default Json is null, so an empty ranking would otherwise be written
  // as null instead of [].
  Json list = Json::array();
  for (const RunRecord::Ranked& entry : ranked) {
    Json item = Json::object();
    item["name"] = Utf8(entry.name);
    if (with_area) item["area"] = Utf8(entry.area);
    item["value"] = entry.value;
    list.push_back(std::move(item));
  }
  return list;
}

void AddCallFigures(Json& object, const std::vector<RunRecord::Call>& calls) {
  std::array<std::int64_t, 24> per_hour{};
  std::map<int, std::int64_t> per_day;  // by yyyymmdd
  // The set holds views into the calls' names, so the loop must bind each call by reference. Names
  // differing in a single byte count as two callers.
  std::unordered_set<std::string_view> callers;
  callers.reserve(calls.size());
  for (const RunRecord::Call& call : calls) {
    const DateTimeParts parts = UnpackDateTime(call.time);
    // The check keeps the index inside the array. A call with an hour outside 0 to 23 is missing
    // from the hours but still counts for its day.
    if (parts.hour >= 0 && parts.hour < 24) ++per_hour[static_cast<std::size_t>(parts.hour)];
    // 2 January 2027 becomes (2027 * 100 + 1) * 100 + 2 = 20270102. The map sorts by this number,
    // so the days are written in date order.
    ++per_day[(parts.year * 100 + parts.month) * 100 + parts.day];
    callers.insert(call.name.view());
  }
  object["listed_calls"] = calls.size();
  object["callers"] = callers.size();
  Json hours = Json::array();
  for (const std::int64_t count : per_hour) hours.push_back(count);
  object["calls_per_hour"] = std::move(hours);
  Json days = Json::object();
  // Splits the key again: 20270102 / 10000 is 2027, 20270102 / 100 % 100 is 1 and 20270102 % 100
  // is 2, giving "2027-01-02".
  for (const auto& [day, count] : per_day) days[DateText(day / 10000, day / 100 % 100, day % 100)] = count;
  object["calls_per_day"] = std::move(days);
}

// The ordered Json type keeps keys as inserted, so the order of these assignments is the order in
// the file.
Json RunObject(const RunContext& context, const RunRecord& record) {
  Json run = Json::object();
  run["schema"] = kRunRecordSchema;
  run["time"] = FormatIso8601(context.started);
  run["time_zone"] = context.time_zone;
  run["date"] = DateText(context.date.year, context.date.month, context.date.day);
  run["bbs"] = Utf8(TrimRight(context.bbs));
  run["reports"] = context.reports;
  if (record.baud_labels) run["baud_labels"] = Texts(*record.baud_labels);
  if (record.activity) {
    const RunRecord::Activity& activity = *record.activity;
    run["protocol_names"] = Texts(activity.protocol_names);
    run["activity_names"] = Texts(activity.activity_names);
    Json nodes = Json::array();
    for (const RunRecord::NodeFigures& node : activity.nodes) {
      Json item = Json::object();
      item["node"] = node.node;
      AddFigures(item, node.figures);
      nodes.push_back(std::move(item));
    }
    run["nodes"] = std::move(nodes);
    Json system = Json::object();
    AddFigures(system, activity.system);
    run["system"] = std::move(system);
    run["calls_counted"] = activity.calls_counted;
    run["new_users"] = activity.new_users;
  }
  if (record.calls) AddCallFigures(run, *record.calls);
  if (record.files) {
    Json areas = Json::array();
    for (const RunRecord::FileArea& area : record.files->areas) {
      Json item = Json::object();
      item["area"] = area.area;
      item["name"] = Utf8(TrimRight(area.name));
      item["files"] = area.files;
      item["kilobytes"] = area.kilobytes;
      item["downloads"] = area.downloads;
      areas.push_back(std::move(item));
    }
    Json total = Json::object();
    total["areas"] = record.files->areas.size();
    total["files"] = record.files->files;
    total["kilobytes"] = record.files->kilobytes;
    total["downloads"] = record.files->downloads;
    Json files = Json::object();
    files["areas"] = std::move(areas);
    files["total"] = std::move(total);
    run["files"] = std::move(files);
  }
  Json top = Json::object();
  if (record.top_callers) top["callers"] = RankedList(*record.top_callers, false);
  if (record.top_messages) top["messages"] = RankedList(*record.top_messages, false);
  if (record.top_uploads) top["uploads"] = RankedList(*record.top_uploads, false);
  if (record.top_downloads) top["downloads"] = RankedList(*record.top_downloads, false);
  if (record.top_files) top["files"] = RankedList(*record.top_files, true);
  // A ranking that is present but empty still counts as a key here; "top" is dropped only when no
  // ranking was recorded.
  if (!top.empty()) run["top"] = std::move(top);
  return run;
}

// Indent -1 keeps everything on one line, and UTF-8 is written unescaped. The time zone and report
// names enter unconverted, so invalid UTF-8 in them is replaced instead of making dump throw.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Code page 437 text as the characters of a JSON string, byte by byte: the
// calls of a large run are too many for a tree of their own.
void AppendJsonText(std::string& out, std::string_view cp437) {
  // Built once, on first use. Each entry is the byte's dumped JSON string less its outer quotes,
  // so a double quote is stored as backslash and quote.
  static const std::array<std::string, 256> kCharacters = [] {
    std::array<std::string, 256> characters;
    for (int byte = 0; byte < 256; ++byte) {
      const std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
      characters[static_cast<std::size_t>(byte)] = Json(utf8).dump();
      std::string& text = characters[static_cast<std::size_t>(byte)];
      text = text.substr(1, text.size() - 2);  // without the quotes
    }
    return characters;
  }();
  for (const char c : cp437) out += kCharacters[static_cast<unsigned char>(c)];
}

// Fills from the right, so 5 at width 2 gives "05" and 12345 at width 4 keeps only "2345". The
// width must not exceed the 8 bytes of the buffer, and the value must not be negative.
void AppendDigits(std::string& out, int value, int width) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

// {"time":"2027-01-02T14:05",...}: the call's local time as its node logged it.
void AppendCall(std::string& out, const RunRecord::Call& call) {
  const DateTimeParts parts = UnpackDateTime(call.time);
  out += "{\"time\":\"";
  AppendDigits(out, parts.year, 4);
  out += '-';
  AppendDigits(out, parts.month, 2);
  out += '-';
  AppendDigits(out, parts.day, 2);
  out += 'T';
  AppendDigits(out, parts.hour, 2);
  out += ':';
  AppendDigits(out, parts.minute, 2);
  out += "\",\"name\":\"";
  AppendJsonText(out, call.name.view());
  out += "\",\"location\":\"";
  AppendJsonText(out, call.location.view());
  out += "\",\"node\":";
  out += std::to_string(call.node);
  out += ",\"baud\":\"";
  AppendJsonText(out, TrimRight(call.baud.view()));
  // Both endings begin with the quote that closes the baud text.
  out += call.new_user ? "\",\"new_user\":true}" : "\",\"new_user\":false}";
}

}  // namespace

std::string RunLine(const RunContext& context, const RunRecord& record) { return Dump(RunObject(context, record)); }

Status WriteLastRun(const RunContext& context, const RunRecord& record,
                    const std::function<Status(std::string_view)>& put) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string text = RunLine(context, record);
  // Relies on RunLine ending in the brace with no line end. The object always holds "schema", so
  // the comma added next follows a member.
  text.pop_back();  // the object's closing brace
  text += ",\"calls\":[";
  if (record.calls) {
    // Lives outside the pieces: after a piece is handed over, the next one still starts with the
    // comma its call needs.
    bool first = true;
    for (const RunRecord::Call& call : *record.calls) {
      if (!first) text += ',';
      first = false;
      AppendCall(text, call);
      // Tested after a whole call, so a piece ends between calls and may run slightly over the
      // limit.
      if (text.size() >= kPiece) {
        QX_TRY(put(text));
        text.clear();
      }
    }
  }
  // Closes the list even when no calls were recorded, which gives "calls":[]. This last piece is
  // never empty, so put is called at least once.
  text += "]}\n";
  return put(text);
}

std::string LastRunText(const RunContext& context, const RunRecord& record) {
  // The callback only appends and returns Ok, so the Status has no failure to report and is
  // dropped.
  std::string text;
  (void)WriteLastRun(context, record, [&text](std::string_view piece) {
    text += piece;
    return Status::Ok();
  });
  return text;
}

std::string KeptRunLines(std::string_view text, RunReport& report, std::string_view host_path) {
  std::string kept;
  // One byte more than the input, for a last line that arrives without its line end and gains one.
  kept.reserve(text.size() + 1);
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counts blank lines too, so the number in a warning matches the line in the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    // Checks syntax without throwing. Any complete JSON value passes, not only an object with the
    // run's keys.
    if (!Json::accept(line)) {
      // The line has already been removed from text, so empty text here means it was the last one.
      const std::string which = text.empty() ? "its last line (" + std::to_string(number) + ")"
                                             : "line " + std::to_string(number);
      report.Warn("history " + std::string(kRunsFileName) + ": " + which + " is not a whole run record (cut short?); it is skipped",
                  host_path);
      continue;
    }
    kept.append(line);
    kept += '\n';
  }
  return kept;
}

}  // namespace quorix
