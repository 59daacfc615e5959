// The companion tools' command lines as a sysop meets them: help and version
// on standard output with 0, mistakes as one prefixed message and exit 2,
// and quorix-sample keeping away from an existing BBS unless forced.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/bulletin_writer.h"
#include "quorix_version.h"
#include "screen/progress_window.h"
#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

using testing::TempDir;

// The exit code starts at -1, which no test expects, so a result that was never filled in can't
// pass for success.
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `program arguments` in `dir` with standard input closed.
ToolRun RunTool(const TempDir& dir, const std::string& program, const std::string& arguments) {
  ToolRun run;
  {
    // The two output names are relative, so they land in this folder. The inner block limits the
    // change of directory to the run itself.
    testing::ScopedCurrentDir here(dir.path());
    run.exit_code = testing::RunProgram(program, arguments, "tool.out", "tool.err");
  }
  run.out = dir.ReadFile("tool.out");
  run.err = dir.ReadFile("tool.err");
  // Removed once read, so that the next tool run in the same folder finds only what the test or
  // the tools put there.
  std::filesystem::remove(dir.Host("tool.out"));
  std::filesystem::remove(dir.Host("tool.err"));
  return run;
}

// The name a tool gives itself in its messages, beside the path it is started from.
struct Tool {
  std::string name;
  std::string path;
};
// The companion tools only. The quorix program is left out because its version text has a second
// line and its usage line is spelled differently, so it is checked separately.
const std::vector<Tool> kTools = {
    {"quorix-cfg", QUORIX_CFG_PROGRAM}, {"quorix-sample", QUORIX_SAMPLE_PROGRAM}, {"quorix-view", QUORIX_VIEW_PROGRAM}};

TEST(ToolCommandLine, HelpAndVersionGoToStandardOutputWithExitZero) {
  TempDir dir;
  for (const Tool& tool : kTools) {
    const ToolRun help = RunTool(dir, tool.path, "--help");
    EXPECT_EQ(help.exit_code, 0) << tool.name;
    EXPECT_NE(help.out.find("Usage: " + tool.name), std::string::npos) << tool.name << ":\n" << help.out;
    // The help has to explain the exit codes too, since scripts rely on them.
    EXPECT_NE(help.out.find("2 a mistake on the command line"), std::string::npos) << tool.name;
    EXPECT_EQ(help.err, "") << tool.name;

    const ToolRun version = RunTool(dir, tool.path, "--version");
    EXPECT_EQ(version.exit_code, 0) << tool.name;
    // Compared whole: the name, the version and one line end, nothing more.
    EXPECT_EQ(version.out, tool.name + " " + std::string(kVersion) + "\n");
    EXPECT_EQ(version.err, "") << tool.name;
  }
}

TEST(ToolCommandLine, MistakesExitWithTwoAndANamedMessage) {
  // The tool's name is kept beside its path because each message must start with that name.
  struct Case {
    std::string tool;
    std::string path;
    std::string arguments;
    std::string named;  // what the message must name
  };
  // Each row has one mistake: a missing or unknown command, option or operand, a value of the
  // wrong kind, or an option given without the one it needs, such as --html without --output.
  const std::vector<Case> cases = {
      {"quorix-cfg", QUORIX_CFG_PROGRAM, "", "command"},
      {"quorix-cfg", QUORIX_CFG_PROGRAM, "--bogus", "--bogus"},
      {"quorix-cfg", QUORIX_CFG_PROGRAM, "frobnicate X.CFG", "frobnicate"},
      {"quorix-cfg", QUORIX_CFG_PROGRAM, "show", "FILE"},
      {"quorix-cfg", QUORIX_CFG_PROGRAM, "show --bogus X.CFG", "--bogus"},
      {"quorix-cfg", QUORIX_CFG_PROGRAM, "stats X.CFG seven", "seven"},
      {"quorix-sample", QUORIX_SAMPLE_PROGRAM, "", "DIR"},
      {"quorix-sample", QUORIX_SAMPLE_PROGRAM, "bbs --size tiny", "tiny"},
      {"quorix-sample", QUORIX_SAMPLE_PROGRAM, "bbs --seed many", "many"},
      {"quorix-sample", QUORIX_SAMPLE_PROGRAM, "bbs other", "other"},
      {"quorix-view", QUORIX_VIEW_PROGRAM, "", "FILE"},
      {"quorix-view", QUORIX_VIEW_PROGRAM, "--html A.BBS", "--output"},
      {"quorix-view", QUORIX_VIEW_PROGRAM, "-o a.html A.BBS", "--html"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const ToolRun run = RunTool(dir, c.path, c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.tool << " " << c.arguments << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.tool << " " << c.arguments;
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // message begins with the tool's name.
    EXPECT_EQ(run.err.rfind(c.tool + ": ", 0), 0u) << c.tool << " " << c.arguments << ": " << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << c.tool << " " << c.arguments << ": " << run.err;
  }
  // Several rows name bbs as the sample's folder, so a tool that created it before checking its
  // other arguments would be caught here.
  EXPECT_FALSE(dir.Exists("bbs")) << "a refused command line writes nothing";
}

// A well-formed command whose work fails gives 1, which keeps it apart from the 2 of a mistyped
// command line.
TEST(ToolCommandLine, FailedWorkKeepsExitOneAndTheToolsName) {
  TempDir dir;
  const ToolRun run = RunTool(dir, QUORIX_VIEW_PROGRAM, "MISSING.BBS");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("quorix-view: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("MISSING.BBS"), std::string::npos) << run.err;
}

// A device given as a file is refused at once in one line, never read on
// without end or waited for.
TEST(ToolCommandLine, ADeviceIsRefusedInOneLine) {
  if (testing::kOnWindows) GTEST_SKIP() << "the devices are Linux ones";
  TempDir dir;
  // The rows cover reading for the screen, for a page and for settings, and also set, which would
  // write to the file it is given.
  const struct {
    std::string program;
    std::string arguments;
    std::string prefix;
  } kCases[] = {
      {QUORIX_VIEW_PROGRAM, "--no-pause /dev/zero", "quorix-view: "},
      {QUORIX_VIEW_PROGRAM, "--html /dev/zero -", "quorix-view: "},
      {QUORIX_CFG_PROGRAM, "show /dev/zero", "quorix-cfg: "},
      {QUORIX_CFG_PROGRAM, "stats /dev/zero", "quorix-cfg: "},
      {QUORIX_CFG_PROGRAM, "set /dev/zero HomeDir=C:\\", "quorix-cfg: "},
  };
  for (const auto& c : kCases) {
    const ToolRun run = RunTool(dir, c.program, c.arguments);
    EXPECT_EQ(run.exit_code, 1) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    // The whole text is compared, so a second line or a partial result before the refusal fails
    // the test.
    EXPECT_EQ(run.err, c.prefix + "opening /dev/zero: access denied: it is a character device, not a regular file\n")
        << c.arguments;
  }
}

TEST(SampleDirectoryGuard, RefusesADirectoryHoldingABbsUnlessForced) {
  // Each fixture is one file of an existing BBS; the guard must see it.
  for (const std::string existing : {"QUORIXNT.CFG", "night.cfg", "makewild.dat", "bbs/MakeWild.Dat",
                                     "Bbs/Users/AllUsers.dat", "BBS/FILEAREA.DAT", "BBS/FILES/allfiles.dat",
                                     "BBS/ACTIVITY.007"}) {
    // A new folder for each name, so that a refusal can only come from the one file just written.
    // The names vary in letter case and depth because the guard has to find them in either form.
    TempDir bbs;
    bbs.WriteFile(existing, "real BBS data");
    // The dot makes the existing BBS folder itself the target.
    const ToolRun run = RunTool(bbs, QUORIX_SAMPLE_PROGRAM, ". --today 2026-12-22");
    EXPECT_EQ(run.exit_code, 1) << existing;
    EXPECT_EQ(run.out, "") << existing;
    EXPECT_EQ(run.err.rfind("quorix-sample: ", 0), 0u) << run.err;
    // Named with the system's own separators ("bbs\MakeWild.Dat" on Windows).
    EXPECT_NE(run.err.find(std::filesystem::path(existing).make_preferred().string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
    // A refusal must leave the sysop's file as it was, byte for byte.
    EXPECT_EQ(bbs.ReadFile(existing), "real BBS data") << existing;
    EXPECT_FALSE(bbs.Exists("OUT")) << existing << ": nothing of the sample is written";
  }
}

TEST(SampleDirectoryGuard, WritesIntoAnEmptyOrUnrelatedDirectoryAndOverAnotherSampleWithForce) {
  TempDir dir;
  dir.MakeDir("empty");
  EXPECT_EQ(RunTool(dir, QUORIX_SAMPLE_PROGRAM, "empty --today 2026-12-22").exit_code, 0);

  dir.WriteFile("unrelated/notes.txt", "sysop notes");
  // Named like ACTIVITY.007 above but without a number as its extension, so the guard must not
  // take it for a node log.
  dir.WriteFile("unrelated/activity.log", "not a node log");
  // An OUT folder that is already there, and empty, is no reason to refuse either.
  dir.MakeDir("unrelated/OUT");
  EXPECT_EQ(RunTool(dir, QUORIX_SAMPLE_PROGRAM, "unrelated --today 2026-12-22").exit_code, 0);
  EXPECT_EQ(dir.ReadFile("unrelated/notes.txt"), "sysop notes");

  // Kept for the comparison at the end: the same date and default options must produce the same
  // settings file again.
  const std::string first = dir.ReadFile("empty/QUORIXNT.CFG");
  // The tool's own earlier sample counts as an existing BBS, so even this needs --force.
  EXPECT_EQ(RunTool(dir, QUORIX_SAMPLE_PROGRAM, "empty --today 2026-12-22").exit_code, 1)
      << "a second sample over the first";
  // Changed on purpose, so the last check shows that the forced run really rewrote the file and
  // did not just leave it.
  dir.WriteFile("empty/QUORIXNT.CFG", "changed");
  const ToolRun forced = RunTool(dir, QUORIX_SAMPLE_PROGRAM, "empty --force --today 2026-12-22");
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(dir.ReadFile("empty/QUORIXNT.CFG"), first);
}

// The steps share one folder and build on each other: OUT/WHO.BBS feeds the page commands and
// makes the OUT folder that the new settings refer to, and S.CFG is then used by set and stats.
TEST(ToolCommandLine, PublishingAndScriptingAsASysopTypesIt) {
  TempDir dir;
  // The code 1F stands for bright white on blue, and 0xB3 is the vertical line of code page 437.
  dir.WriteFile("OUT/WHO.BBS", "@1F@\xB3 Who Called Yesterday \xB3\r\n");
  // Folders and files found ignoring case, DOS-style separators taken.
  const ToolRun site = RunTool(dir, QUORIX_VIEW_PROGRAM, "--html out web");
  EXPECT_EQ(site.exit_code, 0) << site.err;
  EXPECT_NE(site.out.find("web/index.html"), std::string::npos) << site.out;
  EXPECT_NE(dir.ReadFile("web/index.html").find("Who Called Yesterday"), std::string::npos);
  EXPECT_TRUE(dir.Exists("web/WHO.BBS.html"));
  // A lone - as the output sends the page to standard output, so no file is written.
  const ToolRun page = RunTool(dir, QUORIX_VIEW_PROGRAM, "--html \"out\\who.bbs\" -");  // quoted alike by sh and Windows
  EXPECT_EQ(page.exit_code, 0) << page.err;
  EXPECT_EQ(page.out.rfind("<!DOCTYPE html>\n", 0), 0u);
  const ToolRun art = RunTool(dir, QUORIX_VIEW_PROGRAM, "--ans OUT/WHO.BBS -o -");
  EXPECT_EQ(art.exit_code, 0) << art.err;
  // The colour code turns into 1;37;44, bold white on blue, after a reset. The line character
  // stays the raw byte 0xB3, since this output keeps code page 437 and is not turned into UTF-8.
  EXPECT_EQ(art.out.rfind("\x1b[0m\x1b[0;1;37;44m\xB3 Who", 0), 0u);
  // The SAUCE record follows the end-of-file byte 0x1A; after its identifier and version 00 comes
  // the title, here the file's name.
  EXPECT_NE(art.out.find("\x1ASAUCE00WHO.BBS"), std::string::npos);

  // new from the template: written, with a warning for the missing host folder.
  const ToolRun created = RunTool(dir, QUORIX_CFG_PROGRAM, "new S.CFG");
  EXPECT_EQ(created.exit_code, 0) << created.err;
  EXPECT_EQ(created.err.rfind("quorix-cfg: warning: paths.HomeDir: the folder \"BBS\" does not exist", 0), 0u)
      << created.err;
  EXPECT_EQ(created.err.find("ActivityDir"), std::string::npos) << "OUT exists";
  // The folder and file name are joined without a separator, so a HomeDir that lacks one at its
  // end is refused. The lower-case s.cfg must still find S.CFG.
  const ToolRun refused = RunTool(dir, QUORIX_CFG_PROGRAM, "set s.cfg HomeDir=BBS");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("quorix-cfg: paths.HomeDir: \"BBS\" does not end in \\"), std::string::npos)
      << refused.err;
  const ToolRun json = RunTool(dir, QUORIX_CFG_PROGRAM, "stats --json S.CFG 1");
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\n  \"schema\": \"quorix-node-stats/1\",", 0), 0u) << json.out;
  const ToolRun shown = RunTool(dir, QUORIX_CFG_PROGRAM, "template");
  EXPECT_NE(shown.out.find("nodes = \"1-4\""), std::string::npos);
  // There is no month 13. The date is checked as part of the command line, hence 2 and not 1.
  const ToolRun bad_day = RunTool(dir, QUORIX_SAMPLE_PROGRAM, "bbs --today 2026-13-01");
  EXPECT_EQ(bad_day.exit_code, 2);
  EXPECT_NE(bad_day.err.find("2026-13-01"), std::string::npos);
}

// The mistakes a new sysop makes, as typed: each is answered on standard error
// in the tool's terms, with what to do instead, and the exit code says a
// mistake on the command line (1 for quorix's usage screen, 2 for the tools).
TEST(ToolCommandLine, TheMistakesOfANewSysop) {
  TempDir dir;
  // The stats and set rows below need a settings file that exists, or they would fail for that
  // reason instead of the mistake under test.
  ASSERT_EQ(RunTool(dir, QUORIX_CFG_PROGRAM, "new S.CFG").exit_code, 0);
  // Without quotes 1-4 is not a TOML value, so the file can't be parsed. The mistake is in the
  // file and not on the command line, so its row expects 1.
  dir.WriteFile("nodes.toml", "[selection]\nnodes = 1-4\n");
  const struct {
    std::string program;
    std::string arguments;
    // Each word must occur somewhere; their order and the text between them are left open.
    std::vector<std::string> words;  // in standard error
    int exit_code;
  } kCases[] = {
      {QUORIX_PROGRAM, "NIGHT.INI", {"quorix: ", "NIGHT.INI", "must contain CFG"}, 1},
      {QUORIX_PROGRAM, "A.CFG extra", {"quorix: ", "one settings file at most", "A.CFG extra"}, 1},
      {QUORIX_PROGRAM, "-v", {"quorix: unknown option -v", "did you mean --version?"}, 1},
      {QUORIX_PROGRAM, "--verison", {"quorix: unknown option --verison", "did you mean --version?"}, 1},
      {QUORIX_PROGRAM, "bbs/Night.cfg", {"bbs/Night.cfg", "not found", "the folder ", "does not exist"}, 1},
      {QUORIX_CFG_PROGRAM, "new N.CFG --from nodes.toml", {"nodes = 1-4", "quote values with - or \\", "\"1-4\""}, 1},
      {QUORIX_CFG_PROGRAM, "stats S.CFG x", {"quorix-cfg: ", "NODE", "x is not a number"}, 2},
      {QUORIX_CFG_PROGRAM, "shwo S.CFG", {"unknown command shwo", "did you mean show?"}, 2},
      {QUORIX_CFG_PROGRAM, "set S.CFG Homedr=OUT/", {"Homedr: no such setting", "did you mean HomeDir?"}, 2},
      // What a shell makes of HomeDir=C:\BBS\ FileList=on unquoted.
      {QUORIX_CFG_PROGRAM, "set S.CFG \"HomeDir=C:BBS FileList=on\"", {"second assignment", "'HomeDir=C:\\BBS\\'"}, 2},
  };
  for (const auto& c : kCases) {
    const ToolRun run = RunTool(dir, c.program, c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments << ": " << run.err;
    for (const std::string& word : c.words) EXPECT_NE(run.err.find(word), std::string::npos) << word << "\n" << run.err;
    // The joined text must not be taken for one folder name and offered back with a separator
    // added.
    EXPECT_EQ(run.err.find("C:BBS FileList=on\\"), std::string::npos) << run.err;
    // These general phrases say nothing about what to type instead, so they must not reach the
    // sysop in any of the rows.
    EXPECT_EQ(run.err.find("Error while parsing"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Could not convert"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("were not expected"), std::string::npos) << run.err;
  }
  // Setting names are taken in any letter case.
  const ToolRun lower = RunTool(dir, QUORIX_CFG_PROGRAM, "set S.CFG homedir=OUT/ filelist=off");
  EXPECT_EQ(lower.exit_code, 0) << lower.err;
  // Reads the setting back through show, which proves that the lower-case name changed HomeDir
  // itself and did not add a second entry.
  EXPECT_NE(RunTool(dir, QUORIX_CFG_PROGRAM, "show S.CFG").out.find("HomeDir = 'OUT/'"), std::string::npos);
}

TEST(ToolCommandLine, EveryProgramTellsItsVersionWithVAndQuorixItsHelp) {
  TempDir dir;
  for (const Tool& tool : kTools) {
    const ToolRun version = RunTool(dir, tool.path, "-V");
    EXPECT_EQ(version.exit_code, 0) << tool.name;
    EXPECT_EQ(version.out, tool.name + " " + std::string(kVersion) + "\n");
  }
  for (const char* option : {"--version", "-V"}) {
    const ToolRun version = RunTool(dir, QUORIX_PROGRAM, option);
    EXPECT_EQ(version.exit_code, 0) << option;
    // Only the start is compared, because the text after "build: " depends on the build.
    EXPECT_EQ(version.out.rfind("quorix " + std::string(kVersion) + "\nbuild: ", 0), 0u) << version.out;
    EXPECT_EQ(version.err, "");
  }
  const ToolRun help = RunTool(dir, QUORIX_PROGRAM, "--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage : QUORIX [config.cfg]"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
}

// The demo's sample: its first run warns of nothing, and quorix-sample names
// the quorix built beside it.
TEST(ToolCommandLine, TheDemosFirstRunHasNoWarning) {
  TempDir dir;
  const ToolRun sample = RunTool(dir, QUORIX_SAMPLE_PROGRAM, "bbs --seed 1 --size small");
  ASSERT_EQ(sample.exit_code, 0) << sample.err;
  const std::size_t command = sample.out.find("&& ");
  ASSERT_NE(command, std::string::npos) << sample.out;
  // Cuts the path of quorix out of the printed command, between "&& " and the three spaces before
  // the bracket. With "&& " at 10 and the bracket's spaces at 30, it takes 30 - 10 - 3 = 17
  // characters from position 13.
  const std::string quorix = sample.out.substr(command + 3, sample.out.find("   (", command) - command - 3);
  // The path must be absolute because the printed command changes directory before it starts
  // quorix.
  EXPECT_TRUE(std::filesystem::path(quorix).is_absolute() && std::filesystem::is_regular_file(quorix)) << quorix;
  // The output goes to a folder beside the sample, so the run sees the sample's folder just as the
  // tool left it.
  dir.MakeDir("x");
  testing::ScopedCurrentDir here(dir.Host("bbs"));
  // No arguments: quorix has to find the sample's settings in the current directory by itself.
  const int code = testing::RunProgram(QUORIX_PROGRAM, "", "../x/run.out", "../x/run.err");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dir.ReadFile("x/run.err"), "");
  EXPECT_NE(dir.ReadFile("x/run.out").find(", no warnings"), std::string::npos) << dir.ReadFile("x/run.out");
}

// The version is set once; the texts that show it to callers must agree.
TEST(ProjectVersion, BulletinCreditAndProgressWindowShowTheProjectVersion) {
  // The credit line may go on after the version, so only its start is compared; the window title
  // must be exactly this text.
  const std::string shown = "Quorix v" + std::string(kVersion);
  EXPECT_EQ(kCreditLine.substr(0, shown.size()), shown);
  EXPECT_EQ(kProgramTitle, shown);
}

}  // namespace
}  // namespace quorix
