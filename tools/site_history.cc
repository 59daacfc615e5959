/*
 * Turns the text of a run record folder into structs. ReadSiteHistory loads runs.jsonl, cuts it
 * into lines and hands each non-empty one to ParseRunRecord, then passes it the whole of
 * last-run.json. ParseRunRecord refuses text that is no JSON object; FromJson copies the members
 * of one that is through small typed readers. These give an empty or default value for a missing
 * or wrongly typed member, so an incomplete object still makes a record.
 */
#include "tools/site_history.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tools/atomic_file.h"

namespace quorix::tools {

namespace {

using nlohmann::json;

// The reads hold a whole file in memory, so this bounds each of the two files at 1,073,741,824
// bytes.
constexpr ReadLimit kHistoryLimit{std::uint64_t{1} << 30, "(1 GiB) a run record may have"};

std::string Text(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing key gives nullopt, and so does a number written with a fraction, even 3.0; the caller
// chooses between value_or(0) and keeping the gap.
std::optional<std::int64_t> Number(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// An item that is no integer becomes 0 rather than being dropped, so the items after it keep their
// index: [5, "x", 7] gives 5, 0, 7.
std::vector<std::int64_t> Numbers(const json& object, const char* key) {
  std::vector<std::int64_t> numbers;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return numbers;
  for (const json& item : *it) numbers.push_back(item.is_number_integer() ? item.get<std::int64_t>() : 0);
  return numbers;
}

std::vector<std::string> Texts(const json& object, const char* key) {
  std::vector<std::string> texts;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return texts;
  for (const json& item : *it) texts.push_back(item.is_string() ? item.get<std::string>() : std::string());
  return texts;
}

RunFigures Figures(const json& object) {
  return {.calls = Numbers(object, "calls"),
          .cps = Numbers(object, "cps"),
          .protocol_uses = Numbers(object, "protocol_uses"),
          .protocol_cps = Numbers(object, "protocol_cps"),
          .activity = Numbers(object, "activity")};
}

// The key of the first number differs by caller: "area" is one area's number, while the total's
// object holds the count of areas under "areas".
RunArea Area(const json& object, const char* number_key) {
  return {.area = Number(object, number_key).value_or(0),
          .name = Text(object, "name"),
          .files = Number(object, "files").value_or(0),
          .kilobytes = Number(object, "kilobytes").value_or(0),
          .downloads = Number(object, "downloads").value_or(0)};
}

RunRecord FromJson(const json& object) {
  RunRecord run;
  run.time = Text(object, "time");
  run.time_zone = Text(object, "time_zone");
  run.date = Text(object, "date");
  run.bbs = Text(object, "bbs");
  run.reports = Texts(object, "reports");
  run.baud_labels = Texts(object, "baud_labels");
  run.protocol_names = Texts(object, "protocol_names");
  run.activity_names = Texts(object, "activity_names");
  if (const auto nodes = object.find("nodes"); nodes != object.end() && nodes->is_array()) {
    for (const json& node : *nodes) {
      if (node.is_object()) run.nodes.push_back({static_cast<int>(Number(node, "node").value_or(0)), Figures(node)});
    }
  }
  if (const auto system = object.find("system"); system != object.end() && system->is_object()) {
    run.system = Figures(*system);
  }
  // These stay optional so that a figure missing from the record differs from a recorded 0.
  run.calls_counted = Number(object, "calls_counted");
  run.new_users = Number(object, "new_users");
  run.listed_calls = Number(object, "listed_calls");
  run.callers = Number(object, "callers");
  run.calls_per_hour = Numbers(object, "calls_per_hour");
  if (const auto days = object.find("calls_per_day"); days != object.end() && days->is_object()) {
    for (const auto& [day, calls] : days->items()) {
      if (calls.is_number_integer()) run.calls_per_day[day] = calls.get<std::int64_t>();
    }
  }
  if (const auto files = object.find("files"); files != object.end() && files->is_object()) {
    if (const auto areas = files->find("areas"); areas != files->end() && areas->is_array()) {
      for (const json& area : *areas) {
        if (area.is_object()) run.areas.push_back(Area(area, "area"));
      }
    }
    if (const auto total = files->find("total"); total != files->end() && total->is_object()) {
      run.files_total = Area(*total, "areas");
    }
  }
  if (const auto top = object.find("top"); top != object.end() && top->is_object()) {
    for (const auto& [list, entries] : top->items()) {
      if (!entries.is_array()) continue;
      // The list gets its key before its entries are checked, so an empty array still leaves an
      // empty list in the map.
      std::vector<RunTopEntry>& ranked = run.top[list];
      for (const json& entry : entries) {
        if (!entry.is_object()) continue;
        ranked.push_back({Text(entry, "name"), Text(entry, "area"), Number(entry, "value").value_or(0)});
      }
    }
  }
  // Under a node or the system "calls" is an array of numbers; here it holds one object per call.
  if (const auto calls = object.find("calls"); calls != object.end() && calls->is_array()) {
    for (const json& call : *calls) {
      if (!call.is_object()) continue;
      // Only a JSON true counts; 1 or "true" reads as false.
      const auto new_user = call.find("new_user");
      run.calls.push_back({.time = Text(call, "time"),
                           .name = Text(call, "name"),
                           .location = Text(call, "location"),
                           .baud = Text(call, "baud"),
                           .node = Number(call, "node").value_or(0),
                           .new_user = new_user != call.end() && new_user->is_boolean() && new_user->get<bool>()});
    }
  }
  return run;
}

}  // namespace

std::optional<RunRecord> ParseRunRecord(std::string_view text) {
  // The false turns off exceptions: malformed text comes back as a discarded value, while [1]
  // parses but fails the object test.
  const json object = json::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  return FromJson(object);
}

Result<SiteHistory> ReadSiteHistory(const std::string& folder) {
  namespace fs = std::filesystem;
  SiteHistory history;
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    return MakeDosError(kPathNotFound, "reading the run record in", folder, "no such folder");
  }
  const std::string runs_path = folder + "/runs.jsonl";
  if (fs::exists(runs_path, error)) {
    QX_ASSIGN_OR_RETURN(const std::vector<std::byte> bytes, ReadRegularFile(runs_path, kHistoryLimit));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t line_number = 0;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      const std::string_view line = text.substr(at, end - at);
      // True for a line without a newline and for one whose newline is the file's final byte: in
      // "{}\nX\n" X starts at 3 and ends at 4, and 4 + 1 reaches the size 5. With another newline
      // after it, X is not last and its failure is an error.
      const bool last = end + 1 >= text.size();
      at = end + 1;
      ++line_number;
      // Blank lines are skipped after being counted, so the number in a message matches the file.
      if (line.empty()) continue;
      std::optional<RunRecord> run = ParseRunRecord(line);
      if (run) {
        history.runs.push_back(std::move(*run));
      } else if (last) {
        history.warnings.push_back(runs_path + ": line " + std::to_string(line_number) +
                                   " is cut short or no run record; it is left out");
      } else {
        return MakeDosError(kAccessDenied, "reading", runs_path,
                            "line " + std::to_string(line_number) + " is no run record");
      }
    }
  }
  const std::string last_path = folder + "/last-run.json";
  if (fs::exists(last_path, error)) {
    QX_ASSIGN_OR_RETURN(const std::vector<std::byte> bytes, ReadRegularFile(last_path, kHistoryLimit));
    // The whole file is one JSON text, so it may span lines; a bad one costs a warning, not the
    // runs already read.
    history.last = ParseRunRecord(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!history.last) history.warnings.push_back(last_path + " is no run record; it is left out");
  }
  return history;
}

}  // namespace quorix::tools
