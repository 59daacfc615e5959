// quorix-cfg: writes, shows and changes the settings file of quorix.
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/cfg_commands.h"
#include "tools/tool_command_line.h"
#include "tools/tool_error.h"

namespace {

constexpr const char* kSetHelp =
    "KEY=VALUE pairs. Keys: the report switches (FileList, TopFiles, TopUpDn, TopCall, ActLog, CombLog,\n"
    "WhoYest, DirVideo = on|off), the paths (HomeDir, ActivityDir, ActivityPrefix, ListPath, TopPath,\n"
    "TransfersPath, CallersPath, WhoCalledPath), nodes=1-8,12  areas=1-20  node.N=on|off  area.N=on|off,\n"
    "excluded_users=Name,Name  excluded_users.N=Name (slots 1-10), title_line1, title_line2,\n"
    "baud.N (1-5), protocol.N.match, protocol.N.name (1-7), activity.N.match, activity.N.name (1-17).";

int Report(const quorix::Status& status) {
  if (status.ok()) return 0;
  std::fprintf(stderr, "quorix-cfg: %s\n", quorix::tools::Describe(status.error()).c_str());
  return quorix::tools::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"quorix-cfg: writes, shows and changes the quorix settings file (e.g. QUORIXNT.CFG)", "quorix-cfg"};
  quorix::tools::AddStandardOptions(app);
  // At most one command; that there is one is checked after parsing, so an
  // unknown option is reported as such and not as a missing command.
  app.require_subcommand(0, 1);

  std::string file;
  std::string from;
  bool force = false;
  CLI::App* create = app.add_subcommand("new", "write a complete settings file from a TOML description");
  create->add_option("FILE", file, "the settings file to write")->required();
  create->add_option("--from", from, "TOML description (as `show` prints it; - for standard input)");
  create->add_flag("--force", force, "replace an existing file");

  CLI::App* show = app.add_subcommand("show", "print every field quorix reads, as TOML");
  show->add_option("FILE", file, "the settings file")->required()->check(CLI::ExistingFile);

  std::vector<std::string> assignments;
  CLI::App* set = app.add_subcommand("set", "change fields in place; every other byte stays as it was");
  set->add_option("FILE", file, "the settings file")->required()->check(CLI::ExistingFile);
  set->add_option("ASSIGNMENTS", assignments, kSetHelp)->required();

  std::vector<int> nodes;
  CLI::App* stats = app.add_subcommand("stats", "show the nodes' statistics (history records)");
  stats->add_option("FILE", file, "the settings file")->required()->check(CLI::ExistingFile);
  stats->add_option("NODE", nodes, "nodes to show (default: every node with calls)");

  if (const auto exit_code = quorix::tools::ParseCommandLine(app, argc, argv)) return *exit_code;
  if (app.get_subcommands().empty()) {
    std::fprintf(stderr, "quorix-cfg: name a command: new, show, set or stats (quorix-cfg --help for the usage)\n");
    return quorix::tools::kExitUsage;
  }

  if (*create) {
    return Report(quorix::tools::NewSettingsFile(file, from.empty() ? std::nullopt : std::optional(from), force));
  }
  if (*set) return Report(quorix::tools::SetSettingsFields(file, assignments));
  auto text = *show ? quorix::tools::ShowSettingsFile(file) : quorix::tools::ShowNodeStats(file, nodes);
  if (!text.ok()) return Report(text.status());
  std::fwrite(text.value().data(), 1, text.value().size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : quorix::tools::kExitFailure;
}
