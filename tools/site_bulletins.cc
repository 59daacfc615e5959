/*
 * Tells what kind of text a bulletin is from fixed strings in it, cuts it into pages and takes
 * hidden callers' names out of it. The kind that IdentifyBulletin finds steers the rest: only a
 * file list is cut by area, and only a who-called list loses whole lines. Pages are byte ranges,
 * so they hold only for the very text given to SplitIntoPages; WithoutHiddenNames can shorten a
 * text, and ranges taken before it no longer fit its result. Nothing is kept between calls.
 */
#include "tools/site_bulletins.h"

#include <algorithm>
#include <cctype>

namespace quorix::tools {

namespace {

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Changes ASCII letters alone, one byte for one byte, so a folded copy keeps the length and
// offsets of its source; WithoutHiddenNames depends on that.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

bool IsNameByte(char c) {
  // isalnum is undefined for negative values other than EOF, and a plain char from 0x80 up may be
  // negative.
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) != 0 || byte >= 0x80;
}

// The activity bulletin's box beside its title lines: "Node#" over the
// node's number, or the number of nodes over "Nodes".
constexpr std::string_view kNodeBox = "\xB3@1A@Node#@1F@\xBA";
constexpr std::string_view kNodesBox = "\xB3@1A@Nodes@1F@\xBA";
constexpr std::string_view kBoxStart = "\xB3@1A@";

// Reads the number from the line after the one with the box; 0 means no such line, no cell, or a
// cell with anything but digits and spaces. The cell is five bytes, as wide as "Node#", so "  12 "
// gives 12 and the sum cannot pass 99999.
int NodeNumberUnder(std::string_view bulletin, std::size_t box) {
  const std::size_t next_line = bulletin.find('\n', box);
  if (next_line == std::string_view::npos) return 0;
  const std::size_t line_end = std::min(bulletin.find('\n', next_line + 1), bulletin.size());
  const std::string_view line = bulletin.substr(next_line + 1, line_end - next_line - 1);
  const std::size_t start = line.find(kBoxStart);
  if (start == std::string_view::npos) return 0;
  const std::string_view cell = line.substr(start + kBoxStart.size(), 5);
  int number = 0;
  bool digits = false;
  for (const char c : cell) {
    if (c >= '0' && c <= '9') {
      number = number * 10 + (c - '0');
      digits = true;
    } else if (c != ' ') {
      return 0;
    }
  }
  return digits ? number : 0;
}

}  // namespace

BulletinIdentity IdentifyBulletin(std::string_view bulletin) {
  // The writers' fixed lines are all near the top, but for the activity box.
  const std::string_view head = bulletin.substr(0, 4096);
  // The column heading does not tell the two activity kinds apart, so the box decides. With
  // neither box the remaining tests still run.
  if (Has(head, "@1D@  Baud  24Hr  CPS History  Avg")) {
    if (const std::size_t box = bulletin.find(kNodeBox); box != std::string_view::npos) {
      return {BulletinKind::kNodeActivity, NodeNumberUnder(bulletin, box)};
    }
    if (Has(bulletin, kNodesBox)) return {BulletinKind::kSystemActivity, 0};
  }
  if (Has(head, "@0F@ Who Called Yesterday") && Has(head, "@1A@ New Time  Who")) return {BulletinKind::kWhoCalled, 0};
  if (Has(head, "@1E@ Top 10 Callers           Times Called")) return {BulletinKind::kTopCallers, 0};
  if (Has(head, "     Top 10 Uploaders    \xB3Uls   Meg \xB3")) return {BulletinKind::kTopTransfers, 0};
  if (Has(head, "@0F@Top 15 Files Downloaded From ")) return {BulletinKind::kTopFiles, 0};
  if (Has(head, "**  File Area ") || Has(head, "Grand File Totals for:")) return {BulletinKind::kFileList, 0};
  return {BulletinKind::kOther, 0};
}

std::string_view KindGroup(BulletinKind kind) {
  // Without a default case, a compiler that checks switches over enums can point out a kind added
  // later.
  switch (kind) {
    case BulletinKind::kSystemActivity:
    case BulletinKind::kNodeActivity: return "System";
    case BulletinKind::kWhoCalled:
    case BulletinKind::kTopCallers:
    case BulletinKind::kTopTransfers: return "Users";
    case BulletinKind::kTopFiles:
    case BulletinKind::kFileList: return "Files";
    case BulletinKind::kOther: break;
  }
  return "Other";
}

std::string_view KindName(BulletinKind kind) {
  switch (kind) {
    case BulletinKind::kSystemActivity: return "system";
    case BulletinKind::kNodeActivity: return "node";
    case BulletinKind::kWhoCalled: return "who_called";
    case BulletinKind::kTopCallers: return "top_callers";
    case BulletinKind::kTopTransfers: return "top_transfers";
    case BulletinKind::kTopFiles: return "top_files";
    case BulletinKind::kFileList: return "file_list";
    case BulletinKind::kOther: break;
  }
  return "other";
}

bool IsBulletinName(std::string_view name) {
  // At least one character has to stand before the extension: "A.TXT" passes, ".TXT" alone does
  // not.
  if (name.size() < 5) return false;
  std::string extension(name.substr(name.size() - 4));
  for (char& c : extension) c = Upper(c);
  return extension == ".BBS" || extension == ".TXT" || extension == ".ANS";
}

std::vector<TextPage> SplitIntoPages(std::string_view bulletin, BulletinKind kind) {
  // 900 of the 1000 lines. A screen that opens after 950 lines starts a new page; one that opens
  // after 300 does not.
  constexpr std::size_t kScreenCutFrom = kPageLines * 9 / 10;
  constexpr std::string_view kAreaMark = "**  File Area ";
  std::vector<TextPage> pages;
  TextPage page;
  std::string area;
  std::size_t lines = 0;
  // Ends the current page before byte `at` and opens the next one there. An empty page is dropped,
  // and the new one copies the present `area`, so a long area keeps its name over several pages.
  auto cut = [&](std::size_t at) {
    page.end = at;
    if (page.end > page.begin) pages.push_back(page);
    page = TextPage{.begin = at, .end = at, .area = area};
    lines = 0;
  };
  for (std::size_t at = 0; at < bulletin.size();) {
    // With no further newline find gives npos, and min makes the text's end the line's end. The
    // loop runs only while bytes are left, so size() - 1 cannot wrap.
    const std::size_t end = std::min(bulletin.find('\n', at), bulletin.size() - 1) + 1;
    const std::string_view line = bulletin.substr(at, end - at);
    if (kind == BulletinKind::kFileList) {
      const std::size_t mark = line.find(kAreaMark);
      const bool totals = Has(line, "Grand File Totals for:");
      if (mark != std::string_view::npos || totals) {
        std::string_view name = totals ? std::string_view("Totals") : line.substr(mark + kAreaMark.size());
        if (!totals) {
          // "**  File Area 3 - Games **" leaves "3 - Games" here; without closing stars the whole
          // rest of the line is taken.
          const std::size_t close = name.rfind(" **");
          name = name.substr(0, close);
        }
        const bool first_part = pages.empty() && page.area.empty();
        // Set before the cut, which copies it into the page it opens; the page being closed holds
        // its own copy of the old name.
        area = totals ? std::string("Totals") : "Area " + std::string(name);
        // The list's own heading stays with its first area.
        if (first_part) {
          page.area = area;
        } else {
          cut(at);
        }
      }
    } else if (lines >= kScreenCutFrom && (line.starts_with("@CLS@") || line.starts_with("\f"))) {
      cut(at);
    }
    if (lines >= kPageLines) cut(at);
    ++lines;
    at = end;
  }
  cut(bulletin.size());
  if (pages.empty()) pages.push_back(TextPage{});
  return pages;
}

std::string FoldName(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string folded(name);
  for (char& c : folded) c = Upper(c);
  return folded;
}

std::string WithoutHiddenNames(std::string_view text, BulletinKind kind, const std::vector<std::string>& hidden) {
  // Where the who-called entry line holds its caller's name.
  constexpr std::string_view kEntryStart = " @1F@\xB3@1E@";
  constexpr std::size_t kNameStart = 21, kNameEnd = 45;
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string_view line = text.substr(at, end - at);
    at = end;
    if (kind == BulletinKind::kWhoCalled && line.starts_with(kEntryStart) && line.size() > kNameEnd) {
      const std::string name = FoldName(line.substr(kNameStart, kNameEnd - kNameStart));
      if (std::find(hidden.begin(), hidden.end(), name) != hidden.end()) continue;
    }
    std::string kept(line);
    // Names are sought in the folded copy and blanked in the other, so the rest of the line keeps
    // its case.
    std::string folded = kept;
    for (char& c : folded) c = Upper(c);
    for (const std::string& name : hidden) {
      if (name.empty()) continue;
      for (std::size_t found = folded.find(name); found != std::string::npos; found = folded.find(name, found + 1)) {
        // Only a whole name counts: ANN stays in "Joanne" but goes from "Ann's". Spaces replace it
        // byte for byte, which keeps the columns in place.
        const bool starts = found == 0 || !IsNameByte(folded[found - 1]);
        const std::size_t after = found + name.size();
        const bool ends = after >= folded.size() || !IsNameByte(folded[after]);
        if (starts && ends) std::fill(kept.begin() + static_cast<std::ptrdiff_t>(found),
                                      kept.begin() + static_cast<std::ptrdiff_t>(after), ' ');
      }
    }
    out += kept;
  }
  return out;
}

}  // namespace quorix::tools
