// The web site of a bulletin folder and its run record: well-formed pages
// with the same policy, charts with titles, the data files' documented
// keys, hidden callers, pages cut to size and a site swapped in whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"
#include "tools/bulletin_site.h"
#include "tools/site_bulletins.h"
#include "tools/site_history.h"

namespace quorix::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every element closed in order (the void ones and "/>" aside), attributes quoted.
std::string WellFormedError(const std::string& html) {
  // These elements have no closing tag in HTML and so never go on the stack of open ones.
  static const std::set<std::string> kVoid = {"meta", "br", "hr", "img", "input", "link"};
  // The alternatives are tried from left to right, so the lone "<" matches only where neither a
  // full tag nor the doctype does. Group 1 is the closing slash, 2 the name, 3 the attributes and
  // 4 a slash at the end. An unquoted attribute, as in <a href=x>, spoils the first alternative
  // and is reported as a bare "<"; so is an HTML comment.
  static const std::regex kTag(R"(<(/?)([a-zA-Z][a-zA-Z0-9]*)((?:\s+[a-zA-Z0-9-]+="[^"<>]*")*)\s*(/?)>|<!DOCTYPE html>|<)");
  std::vector<std::string> open;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kTag); it != std::sregex_iterator(); ++it) {
    const std::smatch& tag = *it;
    if (tag.str(0) == "<!DOCTYPE html>") continue;
    if (tag.str(0) == "<") return "a bare < at " + std::to_string(tag.position(0));
    const std::string name = tag.str(2);
    if (tag.str(1) == "/") {
      // A closing tag must match the element opened last: <b><i></b> gives "</b> closes i". The
      // empty stack is tested first because back() may not be called on it.
      if (open.empty() || open.back() != name) return "</" + name + "> closes " + (open.empty() ? "nothing" : open.back());
      open.pop_back();
    } else if (tag.str(4) != "/" && !kVoid.contains(name)) {
      open.push_back(name);
    }
  }
  // An empty string means well formed. Of several elements left open, the innermost is named.
  return open.empty() ? "" : "<" + open.back() + "> is never closed";
}

void ExpectSoundPage(const std::string& html, const std::string& name) {
  EXPECT_EQ(WellFormedError(html), "") << name;
  std::string lower = html;
  // Lower case makes the search find <SCRIPT as well. The lambda takes unsigned char because
  // tolower is undefined for negative values, which bytes above 127 would be where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(lower.find("<script"), std::string::npos) << name;
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"),
            std::string::npos) << name;
  EXPECT_NE(html.find("<meta name=\"viewport\""), std::string::npos) << name;
  for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) {
    // The + 2 steps over the ">" that ends the svg tag and the one character after it, the line
    // break, so <title has to be the chart's very first child.
    EXPECT_EQ(html.compare(html.find('>', at) + 2, 6, "<title"), 0) << name << ": a chart without its title";
  }
}

// Who-called entry lines as the bulletin writes them: the caller's name in columns 21-44.
std::string WhoCalledLine(const std::string& time, const std::string& name) {
  std::string line = " @1F@\xB3@1E@";
  // Positions count bytes, colour codes included. The prefix is 10 bytes long, 8 of them codes,
  // and the line is filled with spaces to 83 before the closing frame.
  line.resize(83, ' ');
  // The time is set right-aligned to end before byte 20: "01:46" fills bytes 15 to 19, one space
  // follows and the name starts at byte 21.
  std::copy(time.begin(), time.end(), line.begin() + 20 - static_cast<std::ptrdiff_t>(time.size()));
  std::copy(name.begin(), name.end(), line.begin() + 21);
  return line + "@1F@\xB3@07@\r\n";
}

// Builds a whole bulletin from clear screen to pause. With no names it is just the four lines of
// head and pause, which the page-splitting test uses as its start.
std::string WhoCalled(const std::vector<std::string>& names) {
  std::string text = "@CLS@\r\n" + std::string(30, ' ') + "@0F@ Who Called Yesterday\r\n"
                     " @1F@\xB3@1A@ New Time  Who                      From                     Node  Baud @1F@ \xB3@07@\r\n";
  for (const std::string& name : names) text += WhoCalledLine("01:46", name);
  return text + "@PAUSE@\r\n";
}

// After C++ has read the literal, a backslash stands before each quote, as JSON needs inside a
// string. Once parsed, the name is <b>Evil</b> & "co", with plain quotes and no backslash.
constexpr const char* kHostile = "<b>Evil</b> & \\\"co\\\"";

// Two nights of the run record: a node's and the system's figures, hostile names in every list.
void WriteHistory(const quorix::testing::TempDir& dir) {
  // Both nights share these names. Markup in them checks that the labels of charts are escaped,
  // not just the names of callers.
  const std::string figures =
      R"("protocol_names":["Zmodem","<i>Ymodem</i>","Xmodem","Kermit","Ymodem-G","Sealink","Other"],)"
      R"("activity_names":["Downloads","<u>Up</u>","C","D","E","F","G","H","I","J","K","L","M","N","O","P","Q"],)";
  // Ten calls split 1, 2, 3, 4 and 0 over the baud classes. The unknown "later_member" at the end
  // must be passed over without an error, so that a record with more members can still be read.
  const std::string night1 =
      R"({"schema":"quorix-run/1","time":"2027-01-02T05:00:12+01:00","time_zone":"CET","date":"2027-01-02",)"
      R"("bbs":"Harbour <BBS>","reports":["activity"],"baud_labels":["300","1200","2400","<9600>","Fax"],)" + figures +
      R"("nodes":[{"node":1,"calls":[1,2,3,4,0],"cps":[0,0,0,0,0],"protocol_uses":[0,0,0,0,0,0,0],)"
      R"("protocol_cps":[0,0,0,0,0,0,0],"activity":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}],)"
      R"("system":{"calls":[1,2,3,4,0],"cps":[0,0,0,0,0],"protocol_uses":[0,0,0,0,0,0,0],)"
      R"("protocol_cps":[1700,0,0,0,0,0,0],"activity":[5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},)"
      R"("calls_counted":10,"new_users":1,"later_member":{"x":1}})";
  // Left without its closing brace, as it is used twice: the run record adds just "}", while
  // last-run.json first adds the list of single calls.
  const std::string night2_head =
      R"({"schema":"quorix-run/1","time":"2027-01-03T05:00:12+01:00","time_zone":"CET","date":"2027-01-03",)"
      R"("bbs":"Harbour <BBS>","reports":["activity","who_called","top_callers","file_list"],)"
      R"("baud_labels":["300","1200","2400","<9600>","Fax"],)" + figures +
      R"("nodes":[{"node":1,"calls":[50,0,0,0,0],"cps":[0,0,0,0,0],"protocol_uses":[0,0,0,0,0,0,0],)"
      R"("protocol_cps":[0,0,0,0,0,0,0],"activity":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}],)"
      R"("system":{"calls":[50,0,0,0,0],"cps":[0,0,0,0,0],"protocol_uses":[0,0,0,0,0,0,0],)"
      R"("protocol_cps":[0,0,0,0,0,0,0],"activity":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},)"
      R"("calls_counted":50,"new_users":4,"listed_calls":3,"callers":3,)"
      R"("calls_per_hour":[0,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"calls_per_day":{"2027-01-02":3},)"
      R"("files":{"areas":[{"area":1,"name":"<Games>","files":10,"kilobytes":1234,"downloads":56}],)"
      R"("total":{"areas":1,"files":10,"kilobytes":1234,"downloads":56}},)"
      R"("top":{"callers":[{"name":"Sysop Sam","value":400},{"name":")" + std::string(kHostile) +
      R"(","value":3}],"files":[{"name":"<X>.ZIP","area":"<Games>","value":9}]})";
  // The third line breaks off inside a key and has no line end, as when a write was interrupted.
  // The two nights before it must still count.
  dir.WriteFile("history/runs.jsonl", night1 + "\n" + night2_head + "}\n" + R"({"schema":"quorix-run/1","ti)");
  // Here the caller is "SYSOP SAM", in the top list above "Sysop Sam"; the test for hidden names
  // relies on the two spellings.
  dir.WriteFile("history/last-run.json",
                night2_head + R"(,"calls":[)"
                R"({"time":"2027-01-02T01:46","name":"SYSOP SAM","location":"Home","node":1,"baud":"2400","new_user":false},)"
                R"({"time":"2027-01-02T01:50","name":")" + std::string(kHostile) +
                R"(","location":"<Reno> & NV","node":1,"baud":"<9600>","new_user":true},)"
                R"({"time":"2027-01-02T01:55","name":"Ann Other","location":"Hull","node":1,"baud":"2400","new_user":false}]})");
}

std::vector<std::string> SiteFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Paths are made relative with forward slashes, so the lists compare alike on every platform.
    // Folders themselves are left out.
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  // A directory iterator promises no order, so the names are sorted before tests compare them.
  std::sort(files.begin(), files.end());
  return files;
}

// Comparing sets of names makes a test fail on a missing key and on an extra one alike, while the
// order of the members does not matter.
std::set<std::string> Keys(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// Gives every test a bulletin folder with one bulletin and one other file, and a history of two
// nights. GoogleTest makes a new object for each test, so nothing built by one is seen by the
// next.
class SiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("OUT");
    dir_.MakeDir("history");
    dir_.WriteFile("OUT/WHOCALLD.BBS", WhoCalled({"Sysop Sam", "Evil <b>", "Ann Other"}));
    dir_.WriteFile("OUT/notes.doc", "not a bulletin");
    WriteHistory(dir_);
  }
  // The site goes to the same folder on each call, so a test that calls this twice checks a
  // rebuild over an existing site.
  Result<SiteWritten> Build(std::vector<std::string> hidden = {}) {
    return WriteBulletinSite({.bulletin_folder = dir_.Host("OUT"),
                              .site_folder = dir_.Host("web/site"),
                              .history_folder = dir_.Host("history"),
                              .hidden_names = std::move(hidden)});
  }
  quorix::testing::TempDir dir_;
};

TEST_F(SiteTest, PagesAreSoundAndTheDataFilesHaveTheDocumentedKeys) {
  const auto written = Build();
  ASSERT_TRUE(written.ok()) << written.error().detail;
  ASSERT_EQ(written.value().warnings.size(), 1u);  // the cut-short last line
  // The warning names the line in the record, counted from 1, so that it can be found.
  EXPECT_NE(written.value().warnings[0].find("line 3"), std::string::npos);
  const std::vector<std::string> files = SiteFiles(dir_.Host("web/site"));
  // The full list also proves what is absent: notes.doc has no page, and no temporary file is left
  // in the site.
  EXPECT_EQ(files, (std::vector<std::string>{"WHOCALLD.BBS.html", "callers.html", "data/callers.json", "data/daily.json",
                                             "data/summary.json", "data/top.json", "index.html"}));
  for (const std::string& file : files) {
    const std::string text = dir_.ReadFile("web/site/" + file);
    if (file.ends_with(".html")) ExpectSoundPage(text, file);
    // Every host and caller text escaped wherever it shows.
    for (const char* raw : {"<b>", "<i>", "<u>", "<Games>", "<9600>", "<Reno>", "<X>", "<BBS>"}) {
      if (file.ends_with(".html")) {
        EXPECT_EQ(text.find(raw), std::string::npos) << raw << " in " << file;
      }
    }
  }
  const std::string index = dir_.ReadFile("web/site/index.html");
  EXPECT_NE(index.find("<h1>Harbour &lt;BBS&gt;</h1>"), std::string::npos);
  // The time shown is the last run's own, offset and zone included, not the moment at which the
  // site was built.
  EXPECT_NE(index.find("Updated <time>2027-01-03 05:00:12+01:00 CET</time>"), std::string::npos);
  EXPECT_NE(index.find("&lt;b&gt;Evil&lt;/b&gt;"), std::string::npos);  // the top list's table
  // The link's text comes from the kind of bulletin that was recognised, not from the file's name.
  EXPECT_NE(index.find("<a href=\"WHOCALLD.BBS.html\">Who called</a>"), std::string::npos);
  EXPECT_EQ(std::count(index.begin(), index.end(), '\n') > 0, true);
  // These ids are fixed names inside the page, and each chart must be drawn even where the record
  // holds few figures for it.
  for (const char* chart : {"calls-30-days", "calls-365-days", "calls-per-hour", "calls-per-node", "activity",
                            "protocol-speed"}) {
    EXPECT_NE(index.find("<figure class=\"chart\" id=\"" + std::string(chart) + "\">"), std::string::npos) << chart;
  }

  const json summary = json::parse(dir_.ReadFile("web/site/data/summary.json"));
  EXPECT_EQ(Keys(summary), (std::set<std::string>{"schema", "bbs", "updated", "time_zone", "date", "runs", "last_run",
                                                  "bulletins"}));
  EXPECT_EQ(summary["schema"], "quorix-site-summary/1");
  // The cut third line is not counted as a run.
  EXPECT_EQ(summary["runs"], 2);
  EXPECT_EQ(Keys(summary["last_run"]), (std::set<std::string>{"calls", "new_users", "callers", "files", "downloads"}));
  EXPECT_EQ(summary["last_run"]["calls"], 50);
  EXPECT_EQ(summary["last_run"]["downloads"], 56);
  ASSERT_EQ(summary["bulletins"].size(), 1u);
  // The last run's figures and the bulletins found in the folder meet in this one file, so it
  // changes when either does.
  EXPECT_EQ(Keys(summary["bulletins"][0]), (std::set<std::string>{"file", "kind", "node", "title", "bytes", "pages"}));
  EXPECT_EQ(summary["bulletins"][0]["kind"], "who_called");

  const json daily = json::parse(dir_.ReadFile("web/site/data/daily.json"));
  EXPECT_EQ(Keys(daily), (std::set<std::string>{"schema", "baud_labels", "days"}));
  EXPECT_EQ(daily["schema"], "quorix-site-daily/1");
  // Each night's calls are of the day before its date.
  EXPECT_EQ(daily["days"], json::parse(R"([{"date":"2027-01-01","calls":10,"by_baud":[1,2,3,4,0]},)"
                                       R"({"date":"2027-01-02","calls":50,"by_baud":[50,0,0,0,0]}])"));

  const json callers = json::parse(dir_.ReadFile("web/site/data/callers.json"));
  EXPECT_EQ(Keys(callers), (std::set<std::string>{"schema", "date", "calls"}));
  EXPECT_EQ(callers["schema"], "quorix-site-callers/1");
  ASSERT_EQ(callers["calls"].size(), 3u);
  EXPECT_EQ(Keys(callers["calls"][1]), (std::set<std::string>{"time", "name", "location", "node", "baud", "new_user"}));
  // The quotes are back to plain ones and the markup is unescaped: whoever shows the data has to
  // escape it for the place where it is shown.
  EXPECT_EQ(callers["calls"][1]["name"], "<b>Evil</b> & \"co\"");

  const json top = json::parse(dir_.ReadFile("web/site/data/top.json"));
  EXPECT_EQ(Keys(top), (std::set<std::string>{"schema", "date", "lists"}));
  EXPECT_EQ(top["schema"], "quorix-site-top/1");
  EXPECT_EQ(Keys(top["lists"]["callers"][0]), (std::set<std::string>{"place", "name", "value"}));
  // A file's entry carries its area besides the members that a caller's entry has.
  EXPECT_EQ(Keys(top["lists"]["files"][0]), (std::set<std::string>{"place", "name", "area", "value"}));
}

TEST_F(SiteTest, AHiddenNameIsInNoListButTheCountsStayWhole) {
  // Both names are given in another case than in the data. "EVIL <B>" matches the caller in the
  // bulletin, but not the longer hostile name in the history, which therefore stays listed.
  const auto written = Build({"sysop sam", "EVIL <B>"});
  ASSERT_TRUE(written.ok()) << written.error().detail;
  for (const std::string& file : SiteFiles(dir_.Host("web/site"))) {
    std::string text = dir_.ReadFile("web/site/" + file);
    // The hidden caller is spelled in two ways in the sources, so each file is put in capitals
    // before the search.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(text.find("SYSOP SAM"), std::string::npos) << file;
  }
  const std::string who = dir_.ReadFile("web/site/WHOCALLD.BBS.html");
  EXPECT_NE(who.find("Ann Other"), std::string::npos);
  // The bulletin's own entry has to go as well, not just those in the data files, while the line
  // of a caller who is not hidden stays.
  EXPECT_EQ(who.find("Evil"), std::string::npos);
  const json summary = json::parse(dir_.ReadFile("web/site/data/summary.json"));
  // The number of callers is a figure of the run and is not reduced by hiding: three called, and
  // three are reported.
  EXPECT_EQ(summary["last_run"]["callers"], 3);
  const json top = json::parse(dir_.ReadFile("web/site/data/top.json"));
  ASSERT_EQ(top["lists"]["callers"].size(), 1u);
  // With the first caller gone the second keeps place 2. Numbering the list again would give a
  // ranking that the run never had.
  EXPECT_EQ(top["lists"]["callers"][0]["place"], 2);  // places as ranked
  // Of the three calls in last-run.json, just the one by the hidden caller is left out.
  EXPECT_EQ(json::parse(dir_.ReadFile("web/site/data/callers.json"))["calls"].size(), 2u);
  EXPECT_NE(dir_.ReadFile("web/site/index.html").find("<text x=\""), std::string::npos);
}

TEST_F(SiteTest, ARebuildLeavesNoStalePagesAndAFolderThatIsNoSiteIsLeftAlone) {
  // A second bulletin is there for the first build only, so that its page would be stale after the
  // second.
  dir_.WriteFile("OUT/TOPCALL.BBS", "@CLS@\r\n@1F@\xB3@1E@ Top 10 Callers           Times Called\r\n");
  ASSERT_TRUE(Build().ok());
  EXPECT_TRUE(dir_.Exists("web/site/TOPCALL.BBS.html"));
  fs::remove(dir_.Host("OUT/TOPCALL.BBS"));
  ASSERT_TRUE(Build().ok());
  EXPECT_FALSE(dir_.Exists("web/site/TOPCALL.BBS.html"));
  EXPECT_TRUE(dir_.Exists("web/site/WHOCALLD.BBS.html"));
  // Nothing may be left beside the site's parent folder either, so the top level of the temporary
  // folder is compared whole.
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"OUT", "history", "web"}));
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(dir_.Host("web"))) beside.push_back(entry.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"site"});  // nothing left of the build or the old site

  // The folder exists and holds a file that no build put there. The build must refuse it, as
  // replacing the folder would delete the letter.
  dir_.MakeDir("home");
  dir_.WriteFile("home/letter.txt", "keep me");
  const auto refused = WriteBulletinSite({.bulletin_folder = dir_.Host("OUT"), .site_folder = dir_.Host("home")});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(dir_.ReadFile("home/letter.txt"), "keep me");
}

// A bulletin the settings name becomes a page whatever its extension; other
// files in the folder stay out.
TEST_F(SiteTest, TheBulletinNamesTheSettingsGiveBecomePages) {
  dir_.WriteFile("OUT/FileList.Lst", "@CLS@\r\n@0F@ A file list under the settings' own name\r\n");
  // Without the settings' names the extension decides, and .Lst is not one that makes a file a
  // bulletin.
  ASSERT_TRUE(Build().ok());
  EXPECT_FALSE(dir_.Exists("web/site/FileList.Lst.html"));
  // The name is given in capitals and still finds FileList.Lst; the page takes the spelling that
  // the file has on disk.
  const auto built = WriteBulletinSite({.bulletin_folder = dir_.Host("OUT"),
                                        .site_folder = dir_.Host("web/site"),
                                        .history_folder = dir_.Host("history"),
                                        .settings_names = {"FILELIST.LST"}});
  ASSERT_TRUE(built.ok()) << built.error().Describe();
  EXPECT_TRUE(dir_.Exists("web/site/FileList.Lst.html"));
  EXPECT_FALSE(dir_.Exists("web/site/notes.doc.html"));
}

TEST(SiteBulletins, KindsAreToldFromTheWritersLines) {
  struct Case {
    std::string text;
    BulletinKind kind;
    int node;
  };
  // The heading that a node's and the system's activity bulletin have in common, so the kind must
  // be told from the lines that follow it.
  const std::string activity = "@CLS@\r\n@1F@\xBA@1D@  Baud  24Hr  CPS History  Avg@1F@\xBA\r\n";
  // In the first case "Node#" is a column's heading and 17 the node. In the second, "Nodes" in
  // that same column makes it the system's bulletin, although a line before it holds a 3. The last
  // case has the title's words in a plain sentence, which is not enough to make it a list of
  // callers.
  const Case cases[] = {
      {activity + "@1F@\xBA @1E@  Title @1F@\xB3@1A@Node#@1F@\xBA@1E@\r\n@1F@\xBA @1E@ x @1F@\xB3@1A@ 17  @1F@\xBA\r\n",
       BulletinKind::kNodeActivity, 17},
      {activity + "@1F@\xBA @1E@ T @1F@\xB3@1A@  3  @1F@\xBA\r\n@1F@\xBA @1E@ x @1F@\xB3@1A@Nodes@1F@\xBA\r\n",
       BulletinKind::kSystemActivity, 0},
      {WhoCalled({"A"}), BulletinKind::kWhoCalled, 0},
      {" @1F@\xB3     Top 10 Uploaders    \xB3Uls   Meg \xB3    Top", BulletinKind::kTopTransfers, 0},
      {"@CLS@\r\n   @0F@Top 15 Files Downloaded From X\r\n", BulletinKind::kTopFiles, 0},
      {"  X\r\n\r\n   **  File Area 1-Games **\r\n", BulletinKind::kFileList, 0},
      {"Who Called Yesterday, said the sysop", BulletinKind::kOther, 0},
  };
  for (const Case& c : cases) {
    const BulletinIdentity identity = IdentifyBulletin(c.text);
    // The text is printed on a failure because the cases have no names. Kinds other than a node's
    // activity must give node 0.
    EXPECT_EQ(identity.kind, c.kind) << c.text;
    EXPECT_EQ(identity.node, c.node) << c.text;
  }
  // The extension counts in any letter case, and there must be a name before it: ".BBS" alone is
  // not a bulletin.
  EXPECT_TRUE(IsBulletinName("act001.bbs"));
  EXPECT_TRUE(IsBulletinName("X.ANS"));
  EXPECT_FALSE(IsBulletinName("notes.doc"));
  EXPECT_FALSE(IsBulletinName(".BBS"));
}

TEST(SiteBulletins, PagesHoldAThousandLinesAtMostAndTheFileListAnAreaEach) {
  // Starts with 4 lines; each of the 200 screens adds 17, one to clear, 15 entries and one pause,
  // which makes 3404 lines.
  std::string who = WhoCalled({});
  for (int screen = 0; screen < 200; ++screen) {
    who += "@CLS@\r\n";
    for (int line = 0; line < 15; ++line) who += WhoCalledLine("01:46", std::string("N") += std::to_string(screen));
    who += "@PAUSE@\r\n";
  }
  const std::vector<TextPage> pages = SplitIntoPages(who, BulletinKind::kWhoCalled);
  // 58 screens of 17 lines are 986, so a 59th would pass the limit of 1000. Pages of 58, 58, 58
  // and 26 screens make four.
  ASSERT_EQ(pages.size(), 4u);
  std::size_t joined = 0;
  for (const TextPage& page : pages) {
    // Each page must begin where the one before it ended. Together with the check after the loop,
    // this shows that no byte is lost or printed twice.
    EXPECT_EQ(page.begin, joined);
    const std::string_view text = std::string_view(who).substr(page.begin, page.end - page.begin);
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 1000);
    if (page.begin > 0) {
      EXPECT_TRUE(text.starts_with("@CLS@"));  // cut where a screen starts
    }
    joined = page.end;
  }
  EXPECT_EQ(joined, who.size());

  // The lines before the first area's heading belong to no area; they go onto the first area's
  // page, which is why that page must begin at 0.
  std::string list = "  BBS\r\n\r\n   **  File Area 1-Games **\r\n";
  for (int line = 0; line < 1500; ++line) list += "FILE.ZIP  1k\r\n";
  // A form feed stands before each later part. The grand totals have no area heading and still get
  // a page of their own, named "Totals".
  list += "\f\r\n\r\n   **  File Area 2-Text **\r\nA\r\n\f\r\n   Grand File Totals for:\r\n";
  const std::vector<TextPage> parts = SplitIntoPages(list, BulletinKind::kFileList);
  std::vector<std::string> areas;
  for (const TextPage& part : parts) areas.push_back(part.area);
  // The first area has over 1500 lines and so takes two pages, both under its name; the short
  // second area is not joined to the rest of the first.
  EXPECT_EQ(areas, (std::vector<std::string>{"Area 1-Games", "Area 1-Games", "Area 2-Text", "Totals"}));
  EXPECT_EQ(parts[0].begin, 0u);
}

TEST(SiteHistoryReader, ACutLastLineIsLeftOutAndAnyOtherBadLineFails) {
  quorix::testing::TempDir dir;
  dir.MakeDir("h");
  // The first line has nothing but schema and date and is still a valid run, so the other members
  // may be missing. The second stops inside a key with no line end.
  dir.WriteFile("h/runs.jsonl", "{\"schema\":\"quorix-run/1\",\"date\":\"2027-01-02\"}\n{\"sche");
  const auto read = ReadSiteHistory(dir.Host("h"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value().runs.size(), 1u);
  EXPECT_EQ(read.value().warnings.size(), 1u);
  // There is no last-run.json in this folder; that is not an error, the last run is just absent.
  EXPECT_FALSE(read.value().last.has_value());
  // Now the broken line ends with a line break and another line follows it, so it cannot be the
  // end of an interrupted write, and reading must fail instead of dropping a night unnoticed.
  dir.WriteFile("h/runs.jsonl", "{\"sche\n{\"schema\":\"quorix-run/1\"}\n");
  EXPECT_FALSE(ReadSiteHistory(dir.Host("h")).ok());
  // A history folder that does not exist is an error too, not a history without runs.
  EXPECT_FALSE(ReadSiteHistory(dir.Host("none")).ok());
}

}  // namespace
}  // namespace quorix::tools
