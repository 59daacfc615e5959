// What quorix makes of a command line it refuses: the reason it gives on
// standard error beside the usage screen, and the requests for help and the version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run_sequence.h"

namespace quorix {
namespace {

// The reasons are compared word for word, so rewording a message in the parser means changing this
// table as well. The long path is 64 letters plus the 6 characters of "\X.CFG", 70 in all, which
// is over the limit of 67.
TEST(CommandLineReasons, EachRefusalSaysWhy) {
  const struct {
    std::vector<std::string> arguments;
    std::string reason;  // empty: the usage screen alone
  } kCases[] = {
      {{"NIGHT.INI"}, "the settings file's name must contain CFG (as QUORIXNT.CFG does): NIGHT.INI"},
      {{"A.CFG", "extra"}, "one settings file at most, not 2 arguments: A.CFG extra"},
      {{"A.CFG", "--dry-run"}, "the options come before the settings file: quorix --dry-run A.CFG"},
      {{"-v"}, "unknown option -v (did you mean --version?)"},
      {{"--verison"}, "unknown option --verison (did you mean --version?)"},
      {{"--Help"}, "unknown option --Help (did you mean --help?)"},
      {{"--dryrun"}, "unknown option --dryrun (did you mean --dry-run?)"},
      {{"--frobnicate"}, "unknown option --frobnicate (the options: --dry-run, --history DIR, --version, --help)"},
      {{"--history"}, "--history needs a folder: --history DIR"},
      {{"--dry-run", "--history"}, "--history needs a folder: --history DIR"},
      {{std::string(64, 'A') + "\\X.CFG"}, "the settings file's path is longer than the 67 characters quorix takes"},
      {{"/?"}, ""},
  };
  for (const auto& c : kCases) {
    const CommandLine command = ParseCommandLine(c.arguments);
    // A refusal has usage set and help clear. Since --help sets usage too, the help flag is what
    // tells a request from a mistake.
    EXPECT_TRUE(command.usage) << c.arguments[0];
    EXPECT_FALSE(command.help) << c.arguments[0];
    EXPECT_EQ(command.usage_reason, c.reason) << c.arguments[0];
  }
  // A settings file whose name merely starts with a dash is still one.
  EXPECT_FALSE(ParseCommandLine({"-night.cfg"}).usage);
}

// The path is kept twice: settings_path in upper case for the lookup, typed_path with the user's
// own spelling for messages. Without arguments typed_path still holds the default name, so a
// message has something to show.
TEST(CommandLineReasons, TheSettingsPathIsLookedUpUpperCasedAndShownAsTyped) {
  const CommandLine typed = ParseCommandLine({"--dry-run", "/srv/bbs/Night.cfg"});
  EXPECT_EQ(typed.settings_path, "/SRV/BBS/NIGHT.CFG");
  EXPECT_EQ(typed.typed_path, "/srv/bbs/Night.cfg");
  EXPECT_EQ(ParseCommandLine({}).typed_path, "QUORIXNT.CFG");
}

TEST(CommandLineReasons, HelpAndVersionAreRequestsNotMistakes) {
  // In the last case --version comes after another option and before a stray argument, and the
  // request still wins over a refusal.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--version"}, {"-V"}, {"--dry-run", "--version", "junk"}}) {
    const CommandLine command = ParseCommandLine(arguments);
    EXPECT_TRUE(command.version) << arguments[0];
    EXPECT_EQ(command.usage_reason, "") << arguments[0];
  }
  const CommandLine help = ParseCommandLine({"--help"});
  EXPECT_TRUE(help.usage && help.help);
  EXPECT_EQ(help.usage_reason, "");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the build text after it free.
  EXPECT_EQ(VersionText().rfind("quorix 4.0\nbuild: ", 0), 0u) << VersionText();
}

}  // namespace
}  // namespace quorix
