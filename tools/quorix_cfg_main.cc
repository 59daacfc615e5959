// quorix-cfg: writes, shows and changes the settings file of quorix.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/cfg_commands.h"
#include "tools/settings_text.h"
#include "tools/tool_paths.h"
#include "tools/tool_command_line.h"
#include "tools/terminal.h"
#include "tools/tool_error.h"

namespace {

constexpr const char* kSetHelp =
    "KEY=VALUE pairs. Keys: the report switches (FileList, TopFiles, TopUpDn, TopCall, ActLog, CombLog,\n"
    "WhoYest, DirVideo = on|off), the paths (HomeDir, ActivityDir, ActivityPrefix, ListPath, TopPath,\n"
    "TransfersPath, CallersPath, WhoCalledPath), nodes=1-8,12  areas=1-20  node.N=on|off  area.N=on|off,\n"
    "excluded_users=Name,Name  excluded_users.N=Name (slots 1-10), title_line1, title_line2,\n"
    "baud.N (1-5), protocol.N.match, protocol.N.name (1-7), activity.N.match, activity.N.name (1-17).";

// Prints nothing on success. A failure goes to stderr and picks the exit code: kCommandLineMistake
// ends in kExitUsage and any other code in kExitFailure, so a script can tell a mistyped command
// from a file that could not be handled.
int Report(const quorix::Status& status) {
  if (status.ok()) return 0;
  std::fprintf(stderr, "quorix-cfg: %s\n", quorix::tools::Describe(status.error()).c_str());
  return status.error().code == quorix::tools::kCommandLineMistake ? quorix::tools::kExitUsage
                                                                   : quorix::tools::kExitFailure;
}

// Writes by length, so a zero byte in the text would not cut it short. Output sits in stdio's
// buffer, so a full disk may show only at the flush; its result therefore decides the exit code.
int Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : quorix::tools::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  quorix::tools::UseBinaryStandardStreams();
  CLI::App app{"quorix-cfg: writes, shows and changes the quorix settings file (e.g. QUORIXNT.CFG)", "quorix-cfg"};
  quorix::tools::AddStandardOptions(app);
  // At most one command; that there is one is checked after parsing, so an
  // unknown option is reported as such and not as a missing command.
  app.require_subcommand(0, 1);

  // `file` and `run_dir` are bound to several subcommands at once. That works because at most one
  // subcommand can be given, so only one of them fills the variables. The options keep references,
  // so the variables must outlive the parsing.
  std::string file;
  std::string from;
  std::string run_dir;
  bool force = false;
  constexpr const char* kRunDirHelp =
      "the folder quorix will run in, from which it takes relative paths (default: the current folder)";
  CLI::App* create = app.add_subcommand("new", "write a complete settings file from a TOML description, or from the "
                                               "commented template (every report on, nodes 1-4, areas 1-999)");
  create->add_option("FILE", file, "the settings file to write")->required();
  create->add_option("--from", from, "TOML description (as `show` or `template` prints it; - for standard input)");
  create->add_flag("--force", force, "replace an existing file");
  create->add_option("--run-dir", run_dir, kRunDirHelp);

  CLI::App* show = app.add_subcommand("show", "print every field quorix reads, as commented TOML");
  show->add_option("FILE", file, "the settings file")->required();

  CLI::App* template_command =
      app.add_subcommand("template", "print the commented template that `new` starts from, to edit for `new --from`");

  std::vector<std::string> assignments;
  CLI::App* set = app.add_subcommand("set", "change fields in place; every other byte stays as it was");
  set->add_option("FILE", file, "the settings file")->required();
  set->add_option("ASSIGNMENTS", assignments, kSetHelp)->required();
  set->add_option("--run-dir", run_dir, kRunDirHelp);

  std::vector<int> nodes;
  bool json = false;
  CLI::App* stats = app.add_subcommand("stats", "show the nodes' statistics (history records)");
  stats->add_option("FILE", file, "the settings file")->required();
  stats->add_option("NODE", nodes, "nodes to show (default: every node with calls)");
  stats->add_flag("--json", json, "print JSON (schema quorix-node-stats/1, see the man page)");

  // A value here means the run is over, and it is the exit code; without one the variables above
  // are filled and the command can start.
  if (const auto exit_code = quorix::tools::ParseCommandLine(app, argc, argv)) return *exit_code;
  if (app.get_subcommands().empty()) {
    std::fprintf(stderr,
                 "quorix-cfg: name a command: new, show, template, set or stats (quorix-cfg --help for the usage)\n");
    return quorix::tools::kExitUsage;
  }
  // Comes before the path lookup, since `template` takes no FILE and `file` is still empty here.
  if (*template_command) return Print(quorix::tools::TemplateToml());

  // Paths as quorix takes them: DOS-style, found ignoring letter case.
  const auto host_path = *create ? quorix::tools::NewHostPath(file) : quorix::tools::ExistingHostPath(file);
  if (!host_path.ok()) return Report(host_path.status());
  std::vector<std::string> warnings;
  // The command fills `warnings` while the argument of finish is being evaluated, so the list is
  // complete when the body runs. Warnings are printed before the error, and also when the command
  // succeeded, and they do not change the exit code.
  auto finish = [&warnings](const quorix::Status& status) {
    for (const std::string& warning : warnings) std::fprintf(stderr, "quorix-cfg: warning: %s\n", warning.c_str());
    return Report(status);
  };
  if (*create) {
    // Stays empty without --from, which makes `new` start from the commented template. A lone - is
    // handed on as it is, for standard input, and not looked up as a path; any other name is
    // resolved to an existing host path first.
    std::optional<std::string> source;
    if (!from.empty()) {
      if (from == "-") {
        source = from;
      } else {
        const auto from_path = quorix::tools::ExistingHostPath(from);
        if (!from_path.ok()) return Report(from_path.status());
        source = from_path.value();
      }
    }
    return finish(quorix::tools::NewSettingsFile(host_path.value(), source, force, warnings,
                                                 quorix::SystemRename, run_dir));
  }
  if (*set) {
    return finish(quorix::tools::SetSettingsFields(host_path.value(), assignments, warnings,
                                                   quorix::SystemRename, run_dir));
  }
  // Only show and stats are left at this point, so not show means stats. Both return their whole
  // text before any of it is printed, so a failure leaves stdout empty.
  auto text = *show ? quorix::tools::ShowSettingsFile(host_path.value())
                    : quorix::tools::ShowNodeStats(host_path.value(), nodes,
                                                   json ? quorix::tools::StatsFormat::kJson
                                                        : quorix::tools::StatsFormat::kText);
  if (!text.ok()) return Report(text.status());
  return Print(text.value());
}
