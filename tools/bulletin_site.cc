#include "tools/bulletin_site.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <span>

#include "text/cp437.h"
#include "text/text.h"
#include "tools/atomic_file.h"
#include "tools/bulletin_html.h"
#include "tools/bulletin_view.h"

namespace quorix::tools {

namespace {

std::string LowerAscii(std::string_view text) {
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
    const std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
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
  std::tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// A page name as a file system that ignores letter case compares it: the name
// read as text (DisplayName) with the capitals of ASCII, Latin-1, Greek and
// Cyrillic made small, which covers every letter of code page 437.
std::string FoldedName(std::string_view name) {
  const std::string text = DisplayName(name);
  std::string folded;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if ((code >= U'A' && code <= U'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7) ||
        (code >= 0x391 && code <= 0x3AB && code != 0x3A2) || (code >= 0x410 && code <= 0x42F)) {
      code += 0x20;
    } else if (code >= 0x400 && code <= 0x40F) {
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
  std::vector<std::string> pages;
  std::vector<std::string> folded;
  std::vector<bool> own_name;
  for (const std::string& name : names) {
    std::string page = name + ".html";
    const bool is_index = LowerAscii(page) == "index.html";
    if (is_index) page = "bulletin-" + page;
    folded.push_back(FoldedName(page));
    own_name.push_back(!is_index);
    pages.push_back(std::move(page));
  }
  std::set<std::string> taken(folded.begin(), folded.end());
  taken.insert("index.html");
  std::map<std::string, std::vector<std::size_t>> sharing;
  for (std::size_t i = 0; i < pages.size(); ++i) sharing[folded[i]].push_back(i);
  for (auto& [name, group] : sharing) {
    if (group.size() < 2) continue;
    std::stable_partition(group.begin(), group.end(), [&own_name](std::size_t i) { return own_name[i]; });
    for (std::size_t k = 1; k < group.size(); ++k) {
      std::string& page = pages[group[k]];
      const std::string stem = page.substr(0, page.size() - 5);
      for (int number = 2;; ++number) {
        std::string candidate = stem + "-" + std::to_string(number) + ".html";
        if (taken.insert(FoldedName(candidate)).second) {
          page = std::move(candidate);
          break;
        }
      }
    }
  }
  return pages;
}

Status WriteText(const std::string& path, const std::string& text) {
  return WriteFileAtomically(path, std::as_bytes(std::span<const char>(text.data(), text.size())), Replace::kAllow);
}

}  // namespace

std::string RenderSiteIndex(const std::vector<SiteBulletin>& bulletins, std::string_view folder) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>Bulletins in ";
  AppendHtmlEscaped(out, folder);
  out += "</title>\n<style>\n" + HtmlStyleSheet() + "</style>\n</head>\n<body>\n<h1>Bulletins in ";
  AppendHtmlEscaped(out, folder);
  out += "</h1>\n<table class=\"bulletins\">\n"
         "<tr><th>Bulletin</th><th>Title</th><th class=\"size\">Bytes</th><th>Modified</th></tr>\n";
  for (const SiteBulletin& bulletin : bulletins) {
    out += "<tr><td><a href=\"";
    AppendHtmlEscaped(out, LinkTo(bulletin.page));
    out += "\">";
    AppendHtmlEscaped(out, DisplayName(bulletin.file_name));
    out += "</a></td><td>";
    AppendHtmlEscaped(out, bulletin.title);
    out += "</td><td class=\"size\">" + std::to_string(bulletin.size) + "</td><td class=\"time\"><time datetime=\"" +
           bulletin.modified + "\">";
    std::string shown = bulletin.modified;
    std::replace(shown.begin(), shown.end(), 'T', ' ');
    out += shown + "</time></td></tr>\n";
  }
  out += "</table>\n</body>\n</html>\n";
  return out;
}

Result<std::vector<SiteBulletin>> WriteBulletinSite(const SiteOptions& options) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<std::string> names;
  for (fs::directory_iterator it(options.bulletin_folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".") || !it->is_regular_file(error)) continue;
    names.push_back(name);
  }
  if (error) {
    return MakeDosError(kPathNotFound, "reading the folder", options.bulletin_folder, error.message());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = LowerAscii(a), lb = LowerAscii(b);
    return la != lb ? la < lb : a < b;
  });

  QX_TRY(MakeDirectories(options.site_folder));
  if (fs::equivalent(options.bulletin_folder, options.site_folder, error)) {
    return MakeDosError(kAccessDenied, "writing the site into", options.site_folder,
                        "that is the bulletin folder; give another folder for the site");
  }

  const std::vector<std::string> pages = UniquePageNames(names);
  std::vector<SiteBulletin> bulletins;
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::string& name = names[n];
    const std::string path = options.bulletin_folder + "/" + name;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
      return MakeDosError(kFileNotFound, "reading the date of", path, std::strerror(errno));
    }
    std::uint64_t size = 0;
    std::vector<ScreenBlock> blocks;
    {  // the bytes go once they are read into screen cells
      QX_ASSIGN_OR_RETURN(const std::vector<std::byte> bytes, ReadRegularFile(path, kBulletinLimit));
      size = bytes.size();
      blocks = InterpretBulletin(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                 options.show_pauses);
    }
    SiteBulletin bulletin{
        .file_name = name,
        .size = size,
        .modified = IsoLocalTime(status.st_mtime),
        .title = BulletinTitle(blocks),
        .page = pages[n],
    };
    const std::string title = DisplayName(name) + (bulletin.title.empty() ? "" : " - " + bulletin.title);
    AtomicFileWriter page;
    QX_TRY(page.Open(options.site_folder + "/" + bulletin.page, Replace::kAllow));
    QX_TRY(RenderHtmlPage(blocks, {.title = title, .index_link = "index.html"},
                          [&page](std::string_view piece) { return page.Write(piece); }));
    QX_TRY(page.Commit());
    bulletins.push_back(std::move(bulletin));
  }
  const std::string folder = DisplayName(fs::path(options.bulletin_folder).lexically_normal().filename().string());
  QX_TRY(WriteText(options.site_folder + "/index.html", RenderSiteIndex(bulletins, folder)));
  return bulletins;
}

}  // namespace quorix::tools
