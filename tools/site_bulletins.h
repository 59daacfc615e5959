// What a bulletin is, told from the lines its writer always puts in it (the
// names come from the settings, which the site does not read), and how it
// is cut into pages of the site.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::tools {

enum class BulletinKind {
  kSystemActivity,
  kNodeActivity,
  kWhoCalled,
  kTopCallers,
  kTopTransfers,
  kTopFiles,
  kFileList,
  kOther,
};

struct BulletinIdentity {
  BulletinKind kind = BulletinKind::kOther;
  int node = 0;  // kNodeActivity: the node's number
};

BulletinIdentity IdentifyBulletin(std::string_view bulletin);

// "System", "Users", "Files" or "Other": the navigation's group of a kind.
std::string_view KindGroup(BulletinKind kind);
// "system", "node", "who_called", ...: the kind's name in data/summary.json.
std::string_view KindName(BulletinKind kind);

// Whether a file of this name is one of the host's bulletins: .BBS, .TXT or .ANS.
bool IsBulletinName(std::string_view name);

inline constexpr std::size_t kPageLines = 1000;

// A page's lines: bytes [begin, end) of the bulletin.
struct TextPage {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string area;  // the file list: "Area 3 - Games", "Totals"; else empty
};

// The bulletin's pages: at most kPageLines lines each, cut where a screen
// starts when one starts near the end; the file list's each area of its own.
std::vector<TextPage> SplitIntoPages(std::string_view bulletin, BulletinKind kind);

// The bulletin's text without what shows the hidden names (code page 437):
// who-called lines of such a caller go, and each other showing of a name is
// blanked. `hidden` are folded to capitals (FoldName).
std::string WithoutHiddenNames(std::string_view text, BulletinKind kind, const std::vector<std::string>& hidden);

// A name as the hide list compares it: ASCII letters as capitals, spaces at the ends gone.
std::string FoldName(std::string_view name);

}  // namespace quorix::tools
