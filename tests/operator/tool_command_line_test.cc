// The companion tools' command lines as a sysop meets them: help and version
// on standard output with 0, mistakes as one prefixed message and exit 2,
// and quorix-sample keeping away from an existing BBS unless forced.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bulletin_writer.h"
#include "quorix_version.h"
#include "screen/progress_window.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

using testing::TempDir;

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `program arguments` in `dir` with standard input closed.
ToolRun RunTool(const TempDir& dir, const std::string& program, const std::string& arguments) {
  const std::string command = "cd '" + dir.path() + "' && '" + program + "' " + arguments +
                              " </dev/null >tool.out 2>tool.err";
  const int status = std::system(command.c_str());
  ToolRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = dir.ReadFile("tool.out");
  run.err = dir.ReadFile("tool.err");
  std::filesystem::remove(dir.Host("tool.out"));
  std::filesystem::remove(dir.Host("tool.err"));
  return run;
}

struct Tool {
  std::string name;
  std::string path;
};
const std::vector<Tool> kTools = {
    {"quorix-cfg", QUORIX_CFG_PROGRAM}, {"quorix-sample", QUORIX_SAMPLE_PROGRAM}, {"quorix-view", QUORIX_VIEW_PROGRAM}};

TEST(ToolCommandLine, HelpAndVersionGoToStandardOutputWithExitZero) {
  TempDir dir;
  for (const Tool& tool : kTools) {
    const ToolRun help = RunTool(dir, tool.path, "--help");
    EXPECT_EQ(help.exit_code, 0) << tool.name;
    EXPECT_NE(help.out.find("Usage: " + tool.name), std::string::npos) << tool.name << ":\n" << help.out;
    EXPECT_NE(help.out.find("2 a mistake on the command line"), std::string::npos) << tool.name;
    EXPECT_EQ(help.err, "") << tool.name;

    const ToolRun version = RunTool(dir, tool.path, "--version");
    EXPECT_EQ(version.exit_code, 0) << tool.name;
    EXPECT_EQ(version.out, tool.name + " " + std::string(kVersion) + "\n");
    EXPECT_EQ(version.err, "") << tool.name;
  }
}

TEST(ToolCommandLine, MistakesExitWithTwoAndANamedMessage) {
  struct Case {
    std::string tool;
    std::string path;
    std::string arguments;
    std::string named;  // what the message must name
  };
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
    EXPECT_EQ(run.err.rfind(c.tool + ": ", 0), 0u) << c.tool << " " << c.arguments << ": " << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << c.tool << " " << c.arguments << ": " << run.err;
  }
  EXPECT_FALSE(dir.Exists("bbs")) << "a refused command line writes nothing";
}

TEST(ToolCommandLine, FailedWorkKeepsExitOneAndTheToolsName) {
  TempDir dir;
  const ToolRun run = RunTool(dir, QUORIX_VIEW_PROGRAM, "MISSING.BBS");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("quorix-view: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("MISSING.BBS"), std::string::npos) << run.err;
}

TEST(SampleDirectoryGuard, RefusesADirectoryHoldingABbsUnlessForced) {
  // Each fixture is one file of an existing BBS; the guard must see it.
  for (const std::string existing : {"QUORIXNT.CFG", "night.cfg", "makewild.dat", "bbs/MakeWild.Dat",
                                     "Bbs/Users/AllUsers.dat", "BBS/FILEAREA.DAT", "BBS/FILES/allfiles.dat",
                                     "BBS/ACTIVITY.007"}) {
    TempDir bbs;
    bbs.WriteFile(existing, "real BBS data");
    const ToolRun run = RunTool(bbs, QUORIX_SAMPLE_PROGRAM, ".");
    EXPECT_EQ(run.exit_code, 1) << existing;
    EXPECT_EQ(run.out, "") << existing;
    EXPECT_EQ(run.err.rfind("quorix-sample: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(existing), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
    EXPECT_EQ(bbs.ReadFile(existing), "real BBS data") << existing;
    EXPECT_FALSE(bbs.Exists("OUT")) << existing << ": nothing of the sample is written";
  }
}

TEST(SampleDirectoryGuard, WritesIntoAnEmptyOrUnrelatedDirectoryAndOverAnotherSampleWithForce) {
  TempDir dir;
  dir.MakeDir("empty");
  EXPECT_EQ(RunTool(dir, QUORIX_SAMPLE_PROGRAM, "empty").exit_code, 0);

  dir.WriteFile("unrelated/notes.txt", "sysop notes");
  dir.WriteFile("unrelated/activity.log", "not a node log");
  dir.MakeDir("unrelated/OUT");
  EXPECT_EQ(RunTool(dir, QUORIX_SAMPLE_PROGRAM, "unrelated").exit_code, 0);
  EXPECT_EQ(dir.ReadFile("unrelated/notes.txt"), "sysop notes");

  const std::string first = dir.ReadFile("empty/QUORIXNT.CFG");
  EXPECT_EQ(RunTool(dir, QUORIX_SAMPLE_PROGRAM, "empty").exit_code, 1) << "a second sample over the first";
  dir.WriteFile("empty/QUORIXNT.CFG", "changed");
  const ToolRun forced = RunTool(dir, QUORIX_SAMPLE_PROGRAM, "empty --force");
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(dir.ReadFile("empty/QUORIXNT.CFG"), first);
}

// The version is set once; the texts that show it to callers must agree.
TEST(ProjectVersion, BulletinCreditAndProgressWindowShowTheProjectVersion) {
  const std::string shown = "Quorix v" + std::string(kVersion);
  EXPECT_EQ(kCreditLine.substr(0, shown.size()), shown);
  EXPECT_EQ(kProgramTitle, shown);
}

}  // namespace
}  // namespace quorix
