/*
 * Builds a static web site from a folder of bulletins and, when given, the history of quorix runs.
 * WriteBulletinSite chooses and sorts the bulletin files, names their pages, and splits each text
 * into parts that PageJob objects render, on a task pool if there are workers. The callers' pages,
 * the JSON data files and the dashboard follow; the dashboard comes last because it needs the
 * titles and page lists gathered on the way. Everything goes into a folder beside the site, and
 * renames put that folder in place at the end, so an earlier failure leaves the old site as it
 * was.
 */
#include "tools/bulletin_site.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <optional>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "files/dos_path.h"
#include "text/cp437.h"
#include "text/text.h"
#include "tools/atomic_file.h"
#include "tools/bulletin_html.h"
#include "tools/bulletin_view.h"
#include "tools/site_charts.h"
#include "tools/site_platform.h"
#include "work/task_pool.h"
#include "work/workers.h"

namespace quorix::tools {

namespace {

std::string LowerAscii(std::string_view text) {
  // Bytes from 80h up pass unchanged, so UTF-8 sequences stay whole and the result does not depend
  // on the locale.
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return lower;
}

// A file name as text for the page: as it is when it is UTF-8, else read as
// code page 437 (names a DOS machine wrote).
std::string DisplayName(std::string_view name) {
  bool valid = true;
  for (std::size_t i = 0; i < name.size() && valid;) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // The top bits of the first byte give the sequence length: C3h >> 5 is 6, so two bytes. A lone
    // 81h fits no pattern and gives 0, and the whole name is then read as code page 437, where 81h
    // is a u with two dots.
    const std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    // The length is held against the end of the name before the next loop reads the following
    // bytes. A length of 0 also ends the outer loop, which would otherwise stand still at the same
    // i.
    valid = length > 0 && i + length <= name.size();
    for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(name[i + k]) >> 6) == 0x2;
    i += length;
  }
  return valid ? std::string(name) : Cp437ToUtf8(name);
}

// A file name as a relative link: everything but unreserved characters
// percent-encoded, so no name can reach out of the site or start a scheme.
std::string LinkTo(std::string_view name) {
  constexpr const char* kHex = "0123456789ABCDEF";
  std::string link;
  for (const char c : name) {
    // Unsigned, so that the shift below yields 0 to 15 for bytes from 80h up as well. "A B.html"
    // becomes "A%20B.html", and a slash becomes "%2F".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      link.push_back(c);
    } else {
      link += {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
    }
  }
  return link;
}

std::string IsoLocalTime(std::time_t time) {
  // The text has a fixed width and runs from year to second, so comparing two such strings
  // compares their times; Updated relies on this.
  const std::tm local = LocalTime(time);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// A page name as a file system that ignores letter case compares it: the name
// read as text (DisplayName) with the capitals of ASCII, Latin-1, Greek and
// Cyrillic made small, which covers every letter of code page 437.
std::string FoldedName(std::string_view name) {
  // DisplayName comes first, so a name in code page 437 and the same name in UTF-8 fold alike.
  const std::string text = DisplayName(name);
  std::string folded;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the first byte: the mask is 1Fh for two bytes, 0Fh for three and
    // 07h for four. The loop below adds six bits from each following byte.
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    // In these ranges the small letter lies 20h above the capital. D7h is left out because it is
    // the multiplication sign, which would turn into the division sign at F7h; 3A2h is no letter.
    if ((code >= U'A' && code <= U'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7) ||
        (code >= 0x391 && code <= 0x3AB && code != 0x3A2) || (code >= 0x410 && code <= 0x42F)) {
      code += 0x20;
    } else if (code >= 0x400 && code <= 0x40F) {
      // This row of Cyrillic capitals has its small letters 50h higher, at 450h to 45Fh.
      code += 0x50;
    }
    AppendUtf8(folded, code);
  }
  return folded;
}

// Gives every bulletin its page name, `name`.html as before, with
// "bulletin-" before it for one called "index". Pages whose names would fold
// to the same one (or to the index's) are told apart by "-2", "-3", ... before
// ".html", picked so that no other page's name changes: a page whose name is
// its bulletin's own keeps it first, then the first in name order.
std::vector<std::string> UniquePageNames(const std::vector<std::string>& names) {
  // The three vectors run parallel to `names`, and the returned pages keep that order, so the
  // caller can index them with the position of the name.
  std::vector<std::string> pages;
  std::vector<std::string> folded;
  std::vector<bool> own_name;
  for (const std::string& name : names) {
    std::string page = name + ".html";
    const bool is_index = LowerAscii(page) == "index.html";
    // index.html belongs to the dashboard. The test ignores case, so "INDEX" becomes
    // "bulletin-INDEX.html" and is marked as not having its own name.
    if (is_index) page = "bulletin-" + page;
    folded.push_back(FoldedName(page));
    own_name.push_back(!is_index);
    pages.push_back(std::move(page));
  }
  // All first choices are reserved before a number is tried. For "A", "a" and "a-2" the second
  // page finds "a-2.html" taken and becomes "a-3.html", and the page of "a-2" keeps its name.
  std::set<std::string> taken(folded.begin(), folded.end());
  taken.insert("index.html");
  std::map<std::string, std::vector<std::size_t>> sharing;
  for (std::size_t i = 0; i < pages.size(); ++i) sharing[folded[i]].push_back(i);
  for (auto& [name, group] : sharing) {
    if (group.size() < 2) continue;
    // The first member of the group keeps its page name. With bulletins "bulletin-index" and
    // "INDEX" the former keeps it and the latter gets "bulletin-INDEX-2.html"; the stable
    // partition leaves the name order alone within both halves.
    std::stable_partition(group.begin(), group.end(), [&own_name](std::size_t i) { return own_name[i]; });
    for (std::size_t k = 1; k < group.size(); ++k) {
      std::string& page = pages[group[k]];
      // Cuts off the five characters of ".html", which the first loop put on every page name.
      const std::string stem = page.substr(0, page.size() - 5);
      for (int number = 2;; ++number) {
        std::string candidate = stem + "-" + std::to_string(number) + ".html";
        // The insert tests the candidate and reserves it in one step, so later groups see it as
        // taken.
        if (taken.insert(FoldedName(candidate)).second) {
          page = std::move(candidate);
          break;
        }
      }
    }
  }
  return pages;
}

// A page of the site being built aside: written plainly, as nobody sees the
// folder before it is swapped in. The site is not flushed to the disk: it is
// the bulletins' copy, rebuilt from them at the next publish, and flushing
// its pages would take longer than building them.
class PageFile {
 public:
  PageFile() = default;
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  ~PageFile() {
    // Reached with an open file when a Write failed and the caller returned early. The result of
    // fclose is dropped because that caller already has its error.
    if (file_ != nullptr) std::fclose(file_);
  }

  Status Open(const std::string& path) {
    path_ = path;
    // Binary mode keeps the line ends as they are written on every platform; an existing file is
    // emptied.
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return MakeDosError(kAccessDenied, "creating", path, std::strerror(errno));
    return Status::Ok();
  }
  Status Write(std::string_view bytes) {
    // Needs a successful Open before it. The bytes may still sit in the stream's buffer when this
    // returns Ok.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      return MakeDosError(kDiskWriteError, "writing", path_, std::strerror(errno));
    }
    return Status::Ok();
  }
  Status Close() {
    std::FILE* file = file_;
    // Cleared before fclose, because the stream is gone even when fclose fails and the destructor
    // must not close it a second time.
    file_ = nullptr;
    // fclose writes out what is still buffered, so a full disk may show only here. A page counts
    // as written once Close has returned Ok, and Close needs an open file.
    if (std::fclose(file) != 0) return MakeDosError(kDiskWriteError, "writing", path_, std::strerror(errno));
    return Status::Ok();
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

Status WriteText(const std::string& path, const std::string& text) {
  PageFile page;
  QX_TRY(page.Open(path));
  QX_TRY(page.Write(text));
  return page.Close();
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendHtmlEscaped(out, text);
  return out;
}

std::string Link(std::string_view page, std::string_view text) {
  // `page` is a plain file name, encoded here; one that is already percent-encoded would be
  // encoded twice. The text is escaped here too, so callers pass it raw.
  return "<a href=\"" + Escaped(LinkTo(page)) + "\">" + Escaped(text) + "</a>";
}

std::string PageEnd() { return "</body>\n</html>\n"; }

// Days since 1970-01-01 of a "YYYY-MM-DD" date, and back.
std::optional<std::int64_t> DayNumber(std::string_view date) {
  // Gives -1 for anything but digits, which the range checks below turn away. It reads date[i]
  // unchecked, so the length test has to come before the first call.
  auto digits = [date](std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (date[i] < '0' || date[i] > '9') return -1;
      value = value * 10 + (date[i] - '0');
    }
    return value;
  };
  // Text after the tenth character is ignored, so a date followed by a time is accepted too.
  if (date.size() < 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // Counts years from March, so that the leap day is the last day of a year and does not shift the
  // months before it. January and February belong to the year before.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Day of the March-based year, from 0: March 1 gives 2 / 5 + 0 = 0, January 1 gives 1532 / 5 + 0
  // = 306.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 moves day 0 to 1970-01-01. For 2024-03-01 era is 5
  // and doe 8766, so the result is 730485 + 8766 - 719468 = 19783.
  return std::int64_t{era} * 146097 + doe - 719468;
}

std::string DateOf(std::int64_t days) {
  // Undoes DayNumber step by step. Day 0 becomes 719468, which is era 4 and day 135080 of it, year
  // 369 of the era and day 306 of that year: 1970-01-01.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  // The divisions take the leap days out first, so that the last day of a leap year is not counted
  // into the year after it.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[16];
  // Padded with zeros, so the order of the strings is the order of the dates. The map in
  // DailySeries depends on it.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(year), static_cast<int>(month),
                static_cast<int>(day));
  return text;
}

bool IsHidden(std::string_view name, const std::vector<std::string>& hidden) {
  // `name` is folded here, but the entries of `hidden` must have been through FoldName already, or
  // they will not match.
  return std::find(hidden.begin(), hidden.end(), FoldName(name)) != hidden.end();
}

const RunRecord* LastRun(const SiteHistory& history) {
  // The pointer leads into `history`, which must outlive it and stay unchanged. It is null when
  // there is neither a last run nor a list of runs, so callers test it.
  if (history.last) return &*history.last;
  return history.runs.empty() ? nullptr : &history.runs.back();
}

// The daily series: each run's calls by baud class on the day before its
// date (the "yesterday" its calls are of); a run without the activity
// figures gives its listed calls by their dates, in the last class.
struct DailySeries {
  std::vector<std::string> classes;
  std::map<std::string, std::vector<std::int64_t>> days;
};

DailySeries Daily(const SiteHistory& history) {
  DailySeries series;
  const RunRecord* last = LastRun(history);
  // The labels of the last run are taken when there are exactly five, because the count vectors
  // below all have five places.
  series.classes = last != nullptr && last->baud_labels.size() == 5
                       ? last->baud_labels
                       : std::vector<std::string>{"Class 1", "Class 2", "Class 3", "Class 4", "Class 5"};
  for (const RunRecord& run : history.runs) {
    if (run.system && !run.system->calls.empty()) {
      // A run whose date cannot be read is left out altogether; its listed calls are not used in
      // its place.
      const auto day = DayNumber(run.date);
      if (!day) continue;
      // A run dated 2024-03-01 counts for 2024-02-29. Going through the day number gets month ends
      // and leap years right.
      std::vector<std::int64_t>& counts = series.days[DateOf(*day - 1)];
      counts.resize(5, 0);
      // Added, not assigned, so two runs of the same date add up. Classes past the fifth are not
      // counted.
      for (std::size_t b = 0; b < 5 && b < run.system->calls.size(); ++b) counts[b] += run.system->calls[b];
    } else {
      for (const auto& [date, calls] : run.calls_per_day) {
        std::vector<std::int64_t>& counts = series.days[date];
        counts.resize(5, 0);
        // These dates are used as they stand, without the step back of one day, since they are the
        // dates of the calls themselves.
        counts[4] += calls;
      }
    }
  }
  return series;
}

BarChart DaysChart(const DailySeries& series, int days, std::string id) {
  BarChart chart;
  chart.id = std::move(id);
  chart.title = "Calls per day, the last " + std::to_string(days) + " days, by baud class";
  chart.x_label = "Day";
  chart.y_label = "Calls";
  chart.series = series.classes;
  std::optional<std::int64_t> end;
  // The chart ends at the newest day that has figures, not at today. The map is in date order, so
  // that is its last key.
  if (!series.days.empty()) end = DayNumber(series.days.rbegin()->first);
  // Without a day to end at, the chart goes back with its titles and classes but no categories.
  if (!end) return chart;
  // Both ends are included: 30 days ending on 2024-03-30 start on 2024-03-01.
  for (std::int64_t day = *end - days + 1; day <= *end; ++day) {
    const std::string date = DateOf(day);
    chart.categories.push_back(date);
    const auto found = series.days.find(date);
    // A day without a run gets five zeros and not a gap, so the days stay evenly spaced along the
    // axis.
    chart.values.push_back(found != series.days.end() ? found->second : std::vector<std::int64_t>(5, 0));
  }
  return chart;
}

BarChart ListChart(std::string id, std::string title, std::string x_label, std::string y_label,
                   const std::vector<std::string>& names, const std::vector<std::int64_t>& values) {
  BarChart chart;
  chart.id = std::move(id);
  chart.title = std::move(title);
  chart.x_label = std::move(x_label);
  // Copies the label, so this has to stand before the line that moves it away.
  chart.series = {y_label};
  chart.y_label = std::move(y_label);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The values decide how many bars there are. A value without a name is called by its place,
    // counted from 1, and names beyond the values are ignored.
    chart.categories.push_back(i < names.size() ? names[i] : std::to_string(i + 1));
    chart.values.push_back({values[i]});
  }
  return chart;
}

std::string Figure(std::string_view label, const std::optional<std::int64_t>& value) {
  // A figure that is not known shows as "-", which keeps it apart from a real 0.
  return "<div><span>" + Escaped(label) + ":</span> <strong>" + (value ? std::to_string(*value) : "-") +
         "</strong></div>";
}

// The lists of the last run's top bulletins as they rank them, hidden names left out (their places kept).
const std::pair<const char*, const char*> kTopLists[] = {
    {"callers", "Top callers (calls)"},         {"messages", "Top message writers (messages)"},
    {"uploads", "Top uploaders (uploads)"},     {"downloads", "Top downloaders (downloads)"},
    {"files", "Top files downloaded (downloads)"},
};

std::string TopTables(const RunRecord& run, const std::vector<std::string>& hidden) {
  std::string out;
  for (const auto& [key, heading] : kTopLists) {
    const auto list = run.top.find(key);
    // A list that the run does not have gets no heading or table.
    if (list == run.top.end()) continue;
    const bool files = std::string_view(key) == "files";
    out += "<h3>" + Escaped(heading) + "</h3>\n<table class=\"data\">\n<tr><th class=\"n\">Place</th><th>Name</th>" +
           (files ? "<th>Area</th>" : "") + "<th class=\"n\">Figure</th></tr>\n";
    for (std::size_t i = 0; i < list->second.size(); ++i) {
      const RunTopEntry& entry = list->second[i];
      // The entries of the "files" list are files and not people, so the hidden names are not held
      // against them.
      if (!files && IsHidden(entry.name, hidden)) continue;
      // The place comes from the position in the full list: with the second entry hidden, the
      // table shows places 1 and 3.
      out += "<tr><td class=\"n\">" + std::to_string(i + 1) + "</td><td>" + Escaped(entry.name) + "</td>" +
             (files ? "<td>" + Escaped(entry.area) + "</td>" : "") + "<td class=\"n\">" +
             std::to_string(entry.value) + "</td></tr>\n";
    }
    out += "</table>\n";
  }
  return out;
}

std::string AreaTable(const RunRecord& run) {
  // An empty string when the run has neither areas nor a total, so the caller can append the
  // result without a test.
  if (run.areas.empty() && !run.files_total) return "";
  std::string out =
      "<h2>File areas</h2>\n<table class=\"data\">\n<tr><th class=\"n\">Area</th><th>Name</th><th class=\"n\">Files</th>"
      "<th class=\"n\">kB</th><th class=\"n\">Downloads</th></tr>\n";
  for (const RunArea& area : run.areas) {
    out += "<tr><td class=\"n\">" + std::to_string(area.area) + "</td><td>" + Escaped(area.name) + "</td><td class=\"n\">" +
           std::to_string(area.files) + "</td><td class=\"n\">" + std::to_string(area.kilobytes) +
           "</td><td class=\"n\">" + std::to_string(area.downloads) + "</td></tr>\n";
  }
  if (run.files_total) {
    out += "<tr><th class=\"n\">" + std::to_string(run.files_total->area) + "</th><th>All areas</th><th class=\"n\">" +
           std::to_string(run.files_total->files) + "</th><th class=\"n\">" + std::to_string(run.files_total->kilobytes) +
           "</th><th class=\"n\">" + std::to_string(run.files_total->downloads) + "</th></tr>\n";
  }
  return out + "</table>\n";
}

std::vector<const RunCall*> ShownCalls(const SiteHistory& history, const std::vector<std::string>& hidden) {
  // Pointers into history.last->calls, so `history` has to outlive them. A history that has runs
  // but no `last` gives an empty list.
  std::vector<const RunCall*> calls;
  if (!history.last) return calls;
  for (const RunCall& call : history.last->calls) {
    if (!IsHidden(call.name, hidden)) calls.push_back(&call);
  }
  return calls;
}

constexpr std::size_t kCallsPerPage = 1000;

std::string CallersPageName(std::size_t index) {
  // Index 0 gives "callers.html" and index 1 "callers-2.html". The dashboard links to index 0
  // without knowing how many pages there are.
  return index == 0 ? "callers.html" : "callers-" + std::to_string(index + 1) + ".html";
}

// Links to the pages of a set: previous, next, the page list around this
// one and where all of them are listed.
std::string PageLinks(const std::vector<std::string>& pages, const std::vector<std::string>& labels, std::size_t current,
                      std::string_view all_pages) {
  // `pages` and `labels` must be equally long, and `current` counts from 0. A set of one page
  // needs no links.
  if (pages.size() < 2) return "";
  std::string out = "<p class=\"nav pages\">";
  out += current > 0 ? Link(pages[current - 1], "Previous") : "Previous";
  out += " | ";
  out += current + 1 < pages.size() ? Link(pages[current + 1], "Next") : "Next";
  out += " | Page " + std::to_string(current + 1) + " of " + std::to_string(pages.size()) + ":";
  // Shows up to ten pages on either side. With current = 15 of 40 pages, first is 5 and end is 26,
  // which are pages 6 to 26.
  const std::size_t first = current > 10 ? current - 10 : 0;
  const std::size_t end = std::min(pages.size(), current + 11);
  // The first page lies outside the window whenever first is above 0, so it gets a link of its
  // own; the same goes for the last page below.
  if (first > 0) out += " " + Link(pages[0], labels[0]) + " ...";
  for (std::size_t i = first; i < end; ++i) {
    out += " " + (i == current ? "<strong>" + Escaped(labels[i]) + "</strong>" : Link(pages[i], labels[i]));
  }
  if (end < pages.size()) out += " ... " + Link(pages.back(), labels.back());
  if (!all_pages.empty()) out += " | " + Link(all_pages, "All pages");
  return out + "</p>\n";
}

nlohmann::json Optional(const std::optional<std::int64_t>& value) {
  // Null and not 0, so a reader of the data can tell an unknown figure from none.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

std::string Dump(const nlohmann::json& data) {
  return data.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

struct LastFigures {
  std::optional<std::int64_t> calls, new_users, callers, files, downloads;
};

LastFigures FiguresOf(const RunRecord* run) {
  // Without a run all figures stay empty, so they come out as "-" on a page and null in the data.
  if (run == nullptr) return {};
  LastFigures figures;
  // The counted calls go first; the number of listed calls stands in when they are missing.
  figures.calls = run->calls_counted ? run->calls_counted : run->listed_calls;
  figures.new_users = run->new_users;
  figures.callers = run->callers;
  if (run->files_total) {
    figures.files = run->files_total->files;
    figures.downloads = run->files_total->downloads;
  }
  return figures;
}

std::string Updated(const RunRecord* run, const std::vector<SiteBulletin>& bulletins) {
  // The run's own time wins, with its zone if it has one. Otherwise the newest bulletin's time is
  // taken, or an empty string if there are no bulletins.
  if (run != nullptr && !run->time.empty()) return run->time + (run->time_zone.empty() ? "" : " " + run->time_zone);
  std::string newest;
  for (const SiteBulletin& bulletin : bulletins) newest = std::max(newest, bulletin.modified);
  return newest;
}

// One page of a bulletin: its part of the text as screens, written as a
// page of the site. Run on a worker; `bytes` keeps the text alive.
struct PageJob : TaskPool::Job {
  // Shared by all the jobs of one bulletin; the buffer is freed when the last holder lets go of
  // it. `part` is a view into it.
  std::shared_ptr<const std::vector<std::byte>> bytes;
  std::string_view part;
  BulletinKind kind = BulletinKind::kOther;
  // Points at a vector of WriteBulletinSite, which must outlive the job. It has to be set before
  // Interpret, which reads it without a test.
  const std::vector<std::string>* hidden = nullptr;  // code page 437, folded
  bool show_pauses = false;
  // Set once the blocks exist, so that Run does not interpret the first page again after
  // WriteBulletinSite has done so for its title.
  bool interpreted = false;
  std::vector<ScreenBlock> blocks;
  std::string title, navigation, path;
  // Written by Run, so with a pool it may be read only after the pool's Wait for this job.
  Status result;

  void Interpret() {
    // Owns the filtered copy that `text` then views, so it has to be declared outside the `if` to
    // last through InterpretBulletin.
    std::string kept;
    std::string_view text = part;
    if (!hidden->empty()) {
      kept = WithoutHiddenNames(text, kind, *hidden);
      text = kept;
    }
    blocks = InterpretBulletin(text, show_pauses);
    interpreted = true;
  }

  void Run() override {
    if (!interpreted) Interpret();
    result = Write();
    // The job stays in the queue until its turn to be waited for, so the cells are freed here as
    // soon as the page is on file.
    blocks = {};
  }

  Status Write() const {
    PageFile page;
    QX_TRY(page.Open(path));
    QX_TRY(RenderHtmlPage(blocks, {.title = title, .navigation = navigation},
                          [&page](std::string_view piece) { return page.Write(piece); }));
    return page.Close();
  }
};

}  // namespace

std::string SizeText(std::uint64_t bytes) {
  char text[32];
  // Units are decimal: 999 gives "999 bytes", 1500 gives "1.5 kB" and 2500000 gives "2.5 MB".
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  if (bytes < std::uint64_t{1000} * 1000) {
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1000.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  }
  return text;
}

std::string BulletinLabel(const SiteBulletin& bulletin) {
  // The kinds are listed without a default, so a compiler that checks enum switches can point out
  // a new kind. kOther falls through to the file's name.
  switch (bulletin.identity.kind) {
    case BulletinKind::kSystemActivity: return "System";
    case BulletinKind::kNodeActivity: return "Node " + std::to_string(bulletin.identity.node);
    case BulletinKind::kWhoCalled: return "Who called";
    case BulletinKind::kTopCallers: return "Top callers";
    case BulletinKind::kTopTransfers: return "Top uploaders and downloaders";
    case BulletinKind::kTopFiles: return "Top files";
    case BulletinKind::kFileList: return "File list";
    case BulletinKind::kOther: break;
  }
  return DisplayName(bulletin.file_name);
}

std::string RenderDashboard(const std::vector<SiteBulletin>& bulletins, const SiteHistory& history,
                            const std::vector<std::string>& hidden, std::string_view folder) {
  const RunRecord* last = LastRun(history);
  const std::string name = last != nullptr && !last->bbs.empty() ? last->bbs : "Bulletins in " + std::string(folder);
  std::string out = HtmlPageHead(name);
  out += "<h1>" + Escaped(name) + "</h1>\n";
  const std::string updated = Updated(last, bulletins);
  if (!updated.empty()) {
    std::string shown = updated;
    // Looks at the first 11 characters only, where the T between date and time is the last one, so
    // a T in a zone name such as EST stays. The minimum covers shorter strings.
    std::replace(shown.begin(), shown.begin() + std::min<std::ptrdiff_t>(11, static_cast<std::ptrdiff_t>(shown.size())),
                 'T', ' ');
    out += "<p>Updated <time>" + Escaped(shown) + "</time></p>\n";
  }
  if (last == nullptr) {
    out += "<p>No run record yet: run <code>quorix --history DIR</code> each night and build the site with "
           "<code>quorix-view --html BULLETINS SITE --history DIR</code> for the figures, charts and tables.</p>\n";
  } else {
    const LastFigures figures = FiguresOf(last);
    out += "<h2>The last run</h2>\n<div class=\"figures\">" + Figure("Calls", figures.calls) +
           Figure("New users", figures.new_users) + Figure("Callers", figures.callers) + Figure("Files", figures.files) +
           Figure("Downloads", figures.downloads) + "</div>\n";
  }

  // The bulletins by what they are: the system, its nodes by number, users, files.
  out += "<h2>Bulletins</h2>\n";
  // These words must match what KindGroup returns; a bulletin of a group not named here would get
  // no row.
  for (const std::string_view group : {"System", "Users", "Files", "Other"}) {
    std::vector<const SiteBulletin*> members;
    for (const SiteBulletin& bulletin : bulletins) {
      if (KindGroup(bulletin.identity.kind) == group) members.push_back(&bulletin);
    }
    if (members.empty()) continue;
    std::stable_sort(members.begin(), members.end(), [](const SiteBulletin* a, const SiteBulletin* b) {
      // Bulletins that are not a node's rank -1 and so come first, then the nodes by number, with
      // node 2 before node 10. The stable sort keeps the given order among equals.
      const auto rank = [](const SiteBulletin* s) {
        return s->identity.kind == BulletinKind::kNodeActivity ? s->identity.node : -1;
      };
      return rank(a) < rank(b);
    });
    out += "<h3>" + std::string(group) + "</h3>\n<table class=\"data bulletins\">\n"
           "<tr><th>Bulletin</th><th>Title</th><th class=\"n\">Size</th><th class=\"n\">Pages</th><th>File</th></tr>\n";
    for (const SiteBulletin* bulletin : members) {
      out += "<tr><td>" + Link(bulletin->page, BulletinLabel(*bulletin)) + "</td><td>" + Escaped(bulletin->title) +
             "</td><td class=\"n\">" + SizeText(bulletin->size) + "</td><td class=\"n\">" +
             std::to_string(bulletin->pages.size()) + "</td><td>" + Escaped(DisplayName(bulletin->file_name)) +
             "</td></tr>\n";
    }
    out += "</table>\n";
  }
  // Everything below reads through `last`, so a site without a run ends here.
  if (last == nullptr) return out + PageEnd();

  // The same condition under which WriteBulletinSite writes the callers' pages; change both
  // together, or the link leads nowhere. It looks at the unfiltered list, so with all names hidden
  // the link says 0 calls.
  if (history.last && !history.last->calls.empty()) {
    out += "<p>" + Link(CallersPageName(0), "Yesterday's callers") + " (" +
           std::to_string(ShownCalls(history, hidden).size()) + " calls listed)</p>\n";
  }
  out += "<h2>Charts</h2>\n";
  const DailySeries daily = Daily(history);
  out += RenderBarChart(DaysChart(daily, 30, "calls-30-days"));
  out += RenderBarChart(DaysChart(daily, 365, "calls-365-days"));
  if (!last->calls_per_hour.empty()) {
    std::vector<std::string> hours;
    hours.reserve(24);
    // Two digits each, "00" to "23".
    for (int hour = 0; hour < 24; ++hour) hours.push_back((hour < 10 ? "0" : "") + std::to_string(hour));
    out += RenderBarChart(ListChart("calls-per-hour", "Calls per hour of the day, the last run", "Hour", "Calls", hours,
                                    last->calls_per_hour));
  }
  if (!last->nodes.empty()) {
    std::vector<std::string> names;
    std::vector<std::int64_t> calls;
    for (const RunNode& node : last->nodes) {
      names.push_back(std::to_string(node.node));
      // A node's calls are counted per class; the chart shows their sum.
      std::int64_t total = 0;
      for (const std::int64_t count : node.figures.calls) total += count;
      calls.push_back(total);
    }
    out += RenderBarChart(ListChart("calls-per-node", "Calls per node, the last run", "Node", "Calls", names, calls));
  }
  if (last->system) {
    out += RenderBarChart(ListChart("activity", "What callers did, the last run", "Activity", "Count",
                                    last->activity_names, last->system->activity));
    out += RenderBarChart(ListChart("protocol-speed", "Transfer speed per protocol, the last run", "Protocol",
                                    "Characters per second", last->protocol_names, last->system->protocol_cps));
  }
  out += "<h2>Top lists</h2>\n" + TopTables(*last, hidden) + AreaTable(*last);
  return out + PageEnd();
}

Result<SiteWritten> WriteBulletinSite(const SiteOptions& options) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<std::string> names;
  // Steps with increment(error) because ++ would throw on a failure. An error ends the loop and is
  // reported after it.
  for (fs::directory_iterator it(options.bulletin_folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // A file that the settings name is taken even if its name does not look like a bulletin's.
    const bool named_by_settings =
        std::any_of(options.settings_names.begin(), options.settings_names.end(),
                    [&](const std::string& given) { return EqualIgnoringDosCase(given, name); });
    if (name.starts_with(".") || !(IsBulletinName(name) || named_by_settings) || !it->is_regular_file(error)) continue;
    names.push_back(name);
  }
  if (error) {
    return MakeDosError(kPathNotFound, "reading the folder", options.bulletin_folder, error.message());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Names that differ only in case are ordered by their bytes, so the order, and with it the
    // page names, does not depend on how the folder lists its files.
    const std::string la = LowerAscii(a), lb = LowerAscii(b);
    return la != lb ? la < lb : a < b;
  });

  // The site is built beside SITE and swapped in at the end.
  const fs::path site = fs::path(options.site_folder).lexically_normal();
  // A path such as "web/site/" keeps its last slash when normalised and then has an empty file
  // name; its parent path is the folder meant.
  const fs::path site_path = site.filename().empty() ? site.parent_path() : site;
  // The building folder goes into this parent, so the renames at the end stay within one
  // directory. A bare "site" has no parent path and gets ".".
  const fs::path parent = site_path.has_parent_path() ? site_path.parent_path() : fs::path(".");
  QX_TRY(MakeDirectories(parent.string()));
  if (fs::exists(site_path, error)) {
    if (!fs::is_directory(site_path, error)) {
      return MakeDosError(kAccessDenied, "writing the site into", site_path.string(), "that is no folder");
    }
    // Asks the file system whether both are the same folder, so another spelling or a symbolic
    // link is recognised too.
    if (fs::equivalent(options.bulletin_folder, site_path, error)) {
      return MakeDosError(kAccessDenied, "writing the site into", site_path.string(),
                          "that is the bulletin folder; give another folder for the site");
    }
    // The swap deletes the whole old folder, so one with files in it is accepted only when an
    // index.html marks it as a site.
    if (!fs::is_empty(site_path, error) && !fs::exists(site_path / "index.html", error)) {
      return MakeDosError(kAccessDenied, "writing the site into", site_path.string(),
                          "that folder holds files but no site (no index.html); give an empty or new folder");
    }
  }
  SiteHistory history;
  if (!options.history_folder.empty()) {
    QX_ASSIGN_OR_RETURN(history, ReadSiteHistory(options.history_folder));
  }
  // The names are folded in two encodings: `hidden` is held against the names in the run records,
  // `hidden_cp437` against the bulletins' text. A name that code page 437 cannot express is used
  // as given.
  std::vector<std::string> hidden, hidden_cp437;
  for (const std::string& name : options.hidden_names) {
    hidden.push_back(FoldName(name));
    hidden_cp437.push_back(FoldName(Utf8ToCp437(name).value_or(name)));
  }

  // The process id keeps two builds running at once out of each other's folder.
  const std::string building_name = "." + site_path.filename().string() + ".building-" + std::to_string(ProcessId());
  const fs::path building = parent / building_name;
  fs::remove_all(building, error);
  // The new folder goes unless it is put in place.
  struct Leftover {
    fs::path path;
    // Runs on every way out of the function and deletes whatever `path` holds at that moment. It
    // is declared before the pool and so is destroyed after it; keep that order, as the jobs write
    // into this folder.
    ~Leftover() {
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
  } leftover{building};
  // Makes the building folder and its "data" folder together, before any page or data file is
  // opened in them.
  QX_TRY(MakeDirectories((building / "data").string()));
  const std::string out = building.string() + "/";

  SiteWritten written;
  const std::vector<std::string> base_pages = UniquePageNames(names);
  // The pages are made side by side and waited for in their order, a few
  // per worker ahead at most; the first failure in that order is the one told.
  const unsigned workers = DefaultWorkTuning().workers;
  std::optional<TaskPool> pool;
  if (workers > 0) pool.emplace(workers);
  // With 8 workers up to 16 pages are under way, without workers one. The bound matters for
  // memory, since each of these jobs keeps its whole bulletin loaded.
  const std::size_t most_ahead = std::max<std::size_t>(1, std::size_t{2} * workers);
  std::deque<std::shared_ptr<PageJob>> under_way;
  auto wait_oldest = [&]() -> Status {
    // Takes the job out of the queue first, so the local pointer keeps it alive while it is waited
    // for and its result is copied.
    const std::shared_ptr<PageJob> job = std::move(under_way.front());
    under_way.pop_front();
    if (pool) pool->Wait(*job);
    return job->result;
  };
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::string& name = names[n];
    const std::string path = options.bulletin_folder + "/" + name;
    QX_ASSIGN_OR_RETURN(const std::time_t modified, ModifiedTime(path));
    QX_ASSIGN_OR_RETURN(std::vector<std::byte> read, ReadRegularFile(path, kBulletinLimit));
    // On the heap and shared, because the jobs go on reading the text after this turn of the loop
    // has ended.
    const auto bytes = std::make_shared<const std::vector<std::byte>>(std::move(read));
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    SiteBulletin bulletin;
    bulletin.file_name = name;
    bulletin.size = bytes->size();
    bulletin.modified = IsoLocalTime(modified);
    bulletin.page = base_pages[n];
    bulletin.identity = IdentifyBulletin(text);
    const std::vector<TextPage> parts = SplitIntoPages(text, bulletin.identity.kind);
    const std::string stem = bulletin.page.substr(0, bulletin.page.size() - 5);
    for (std::size_t p = 0; p < parts.size(); ++p) {
      // The first part keeps the bulletin's page name and the others add their number:
      // "TOP.BBS.html", then "TOP.BBS-p2.html".
      bulletin.pages.push_back(p == 0 ? bulletin.page : stem + "-p" + std::to_string(p + 1) + ".html");
      std::string label = parts[p].area.empty() ? std::to_string(p + 1) : Cp437ToUtf8(parts[p].area);
      // Only the part directly before is compared, so an area that fills three parts has its name
      // once plain and twice with "(continued)".
      if (!parts[p].area.empty() && p > 0 && parts[p - 1].area == parts[p].area) label += " (continued)";
      bulletin.page_labels.push_back(std::move(label));
    }
    // Empty for a bulletin of one part; PageLinks then gives no link to the list, and the list
    // page below is not written.
    const std::string all_pages = parts.size() > 1 ? stem + "-pages.html" : "";
    for (std::size_t p = 0; p < parts.size(); ++p) {
      auto job = std::make_shared<PageJob>();
      job->bytes = bytes;
      job->part = text.substr(parts[p].begin, parts[p].end - parts[p].begin);
      job->kind = bulletin.identity.kind;
      job->hidden = &hidden_cp437;
      job->show_pauses = options.show_pauses;
      // Every page's title holds the bulletin's, which its first page gives.
      if (p == 0) {
        // Done on this thread before the job is submitted, because the title goes into the titles
        // of all the bulletin's pages. The job keeps the blocks for its own Run.
        job->Interpret();
        bulletin.title = BulletinTitle(job->blocks);
      }
      // RenderHtmlPage puts the navigation into the page as it is, so its parts are escaped here;
      // the title is plain text, which the page head escapes.
      job->navigation = "<p class=\"nav\">" + Link("index.html", "All bulletins") + " | " +
                        Escaped(BulletinLabel(bulletin)) + "</p>\n" +
                        PageLinks(bulletin.pages, bulletin.page_labels, p, all_pages);
      job->title = DisplayName(name) + (bulletin.title.empty() ? "" : " - " + bulletin.title);
      if (parts.size() > 1) job->title += " - " + bulletin.page_labels[p];
      job->path = out + bulletin.pages[p];
      // Waits before submitting, so the queue does not grow past most_ahead. A failed page ends
      // the build here.
      if (under_way.size() >= most_ahead) QX_TRY(wait_oldest());
      if (pool) {
        pool->Submit(job);
      } else {
        // Without a pool the page is written at once, but its result is still read in wait_oldest,
        // so failures take the same path.
        job->Run();
      }
      under_way.push_back(std::move(job));
      ++written.pages;
    }
    if (!all_pages.empty()) {
      std::string list = HtmlPageHead(DisplayName(name) + " - all pages") + "<p class=\"nav\">" +
                         Link("index.html", "All bulletins") + "</p>\n<h1>" + Escaped(BulletinLabel(bulletin)) +
                         ": all pages</h1>\n<ol>\n";
      for (std::size_t p = 0; p < parts.size(); ++p) {
        list += "<li>" + Link(bulletin.pages[p], bulletin.page_labels[p]) + "</li>\n";
      }
      QX_TRY(WriteText(out + all_pages, list + "</ol>\n" + PageEnd()));
      ++written.pages;
    }
    written.bulletins.push_back(std::move(bulletin));
  }
  while (!under_way.empty()) QX_TRY(wait_oldest());

  // Yesterday's callers, a thousand to a page.
  const std::vector<const RunCall*> calls = ShownCalls(history, hidden);
  if (history.last && !history.last->calls.empty()) {
    // Rounds up: 2500 calls make 3 pages and 1000 make 1. With all names hidden there is still one
    // page, as the dashboard links to it.
    const std::size_t count = std::max<std::size_t>(1, (calls.size() + kCallsPerPage - 1) / kCallsPerPage);
    std::vector<std::string> pages, labels;
    for (std::size_t p = 0; p < count; ++p) {
      pages.push_back(CallersPageName(p));
      labels.push_back(std::to_string(p + 1));
    }
    for (std::size_t p = 0; p < count; ++p) {
      const std::string links = PageLinks(pages, labels, p, "");
      std::string html = HtmlPageHead("Yesterday's callers") + "<p class=\"nav\">" + Link("index.html", "All bulletins") +
                         "</p>\n<h1>Yesterday's callers</h1>\n" + links +
                         "<table class=\"data\">\n<tr><th>Time</th><th>Name</th><th>From</th><th class=\"n\">Node</th>"
                         "<th>Baud</th><th>New user</th></tr>\n";
      // The last page ends with the list: for 2500 calls page 3 holds entries 2000 to 2499.
      for (std::size_t i = p * kCallsPerPage; i < std::min(calls.size(), (p + 1) * kCallsPerPage); ++i) {
        const RunCall& call = *calls[i];
        html += "<tr><td>" + Escaped(call.time) + "</td><td>" + Escaped(call.name) + "</td><td>" +
                Escaped(call.location) + "</td><td class=\"n\">" + std::to_string(call.node) + "</td><td>" +
                Escaped(call.baud) + "</td><td>" + (call.new_user ? "yes" : "") + "</td></tr>\n";
      }
      QX_TRY(WriteText(out + pages[p], html + "</table>\n" + links + PageEnd()));
      ++written.pages;
    }
  }

  // The data files.
  using nlohmann::json;
  const RunRecord* last = LastRun(history);
  const LastFigures figures = FiguresOf(last);
  // Without a run these fields are null. "updated" then differs from the dashboard, which falls
  // back on the newest bulletin's time.
  json summary = {{"schema", "quorix-site-summary/1"},
                  {"bbs", last != nullptr ? json(last->bbs) : json(nullptr)},
                  {"updated", last != nullptr ? json(last->time) : json(nullptr)},
                  {"time_zone", last != nullptr ? json(last->time_zone) : json(nullptr)},
                  {"date", last != nullptr ? json(last->date) : json(nullptr)},
                  {"runs", history.runs.size()},
                  {"last_run",
                   {{"calls", Optional(figures.calls)},
                    {"new_users", Optional(figures.new_users)},
                    {"callers", Optional(figures.callers)},
                    {"files", Optional(figures.files)},
                    {"downloads", Optional(figures.downloads)}}}};
  json listed = json::array();
  for (const SiteBulletin& bulletin : written.bulletins) {
    listed.push_back({{"file", DisplayName(bulletin.file_name)},
                      {"kind", KindName(bulletin.identity.kind)},
                      {"node", bulletin.identity.kind == BulletinKind::kNodeActivity ? json(bulletin.identity.node)
                                                                                     : json(nullptr)},
                      {"title", bulletin.title},
                      {"bytes", bulletin.size},
                      {"pages", bulletin.pages}});
  }
  summary["bulletins"] = std::move(listed);
  QX_TRY(WriteText(out + "data/summary.json", Dump(summary)));

  const DailySeries daily = Daily(history);
  json days = json::array();
  for (const auto& [date, counts] : daily.days) {
    // "calls" is the sum of the five classes in "by_baud". All days of the history are listed, not
    // just those that the charts show.
    std::int64_t total = 0;
    for (const std::int64_t count : counts) total += count;
    days.push_back({{"date", date}, {"calls", total}, {"by_baud", counts}});
  }
  QX_TRY(WriteText(out + "data/daily.json",
                   Dump({{"schema", "quorix-site-daily/1"}, {"baud_labels", daily.classes}, {"days", std::move(days)}})));

  // Made from the filtered list, so hidden names stay out of the data as well. The file is written
  // without a history too, with a null date and no calls.
  json call_list = json::array();
  for (const RunCall* call : calls) {
    call_list.push_back({{"time", call->time}, {"name", call->name}, {"location", call->location},
                         {"node", call->node}, {"baud", call->baud}, {"new_user", call->new_user}});
  }
  QX_TRY(WriteText(out + "data/callers.json",
                   Dump({{"schema", "quorix-site-callers/1"},
                         {"date", history.last ? json(history.last->date) : json(nullptr)},
                         {"calls", std::move(call_list)}})));

  json lists = json::object();
  if (last != nullptr) {
    for (const auto& [key, heading] : kTopLists) {
      const auto list = last->top.find(key);
      if (list == last->top.end()) continue;
      json entries = json::array();
      for (std::size_t i = 0; i < list->second.size(); ++i) {
        const RunTopEntry& entry = list->second[i];
        const bool files = std::string_view(key) == "files";
        // The same filter and the same places as in TopTables. Keep the two in step, or a name
        // hidden on the page would appear in the data.
        if (!files && IsHidden(entry.name, hidden)) continue;
        json item = {{"place", i + 1}, {"name", entry.name}, {"value", entry.value}};
        if (files) item["area"] = entry.area;
        entries.push_back(std::move(item));
      }
      lists[key] = std::move(entries);
    }
  }
  QX_TRY(WriteText(out + "data/top.json",
                   Dump({{"schema", "quorix-site-top/1"},
                         {"date", last != nullptr ? json(last->date) : json(nullptr)},
                         {"lists", std::move(lists)}})));

  const std::string folder = DisplayName(fs::path(options.bulletin_folder).lexically_normal().filename().string());
  // By now all the page jobs have been waited for and `written.bulletins` is complete, so the
  // links here lead to pages that were written.
  QX_TRY(WriteText(out + "index.html", RenderDashboard(written.bulletins, history, hidden, folder)));
  ++written.pages;

  // The swap: the old site aside, the new one in its place, the old one gone.
  const fs::path old = parent / ("." + site_path.filename().string() + ".old-" + std::to_string(ProcessId()));
  fs::remove_all(old, error);
  const bool had_site = fs::exists(site_path, error);
  if (had_site) {
    // A folder cannot be renamed onto one that has files in it, so the old site has to move away
    // first.
    fs::rename(site_path, old, error);
    if (error) return MakeDosError(kAccessDenied, "replacing", site_path.string(), error.message());
  }
  fs::rename(building, site_path, error);
  if (error) {
    // A separate error_code for putting the old site back, so that the message below still tells
    // why the new one could not be moved.
    std::error_code ignored;
    if (had_site) fs::rename(old, site_path, ignored);
    return MakeDosError(kAccessDenied, "putting the new site in place at", site_path.string(), error.message());
  }
  // The building folder is now the site, so the clean-up turns to the old one. Without an old site
  // the path is empty and the destructor does nothing.
  leftover.path = had_site ? old : fs::path();
  written.warnings = std::move(history.warnings);
  return written;
}

}  // namespace quorix::tools
