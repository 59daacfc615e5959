// Command-line handling shared by the operator tools. --help and --version
// print on standard output and end the tool with 0; a mistake on the command
// line is a message on standard error, prefixed with the tool's name, and the
// one usage exit code 2 (CLI11's own codes differ by kind of mistake).
#pragma once

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "quorix_version.h"
#include "text/text.h"

namespace quorix::tools {

inline constexpr int kExitFailure = 1;  // the work failed; the message says what and where
inline constexpr int kExitUsage = 2;    // the command line was wrong

inline constexpr const char* kExitStatusFooter =
    "Exit status: 0 done; 1 the work failed (the message says what and where); 2 a mistake on the command line.";

// Gives `app` the -V, --version flag ("quorix-cfg 4.0") and the exit status footer.
inline void AddStandardOptions(CLI::App& app) {
  app.set_version_flag("-V,--version", app.get_name() + " " + std::string(kVersion));
  app.footer(kExitStatusFooter);
}

// Parses the command line; an exit code when the tool should end now (help or
// version shown, or a mistake reported), nothing when it should go on.
// CLI11's message in the tool's terms: an unknown command with the one it is
// near, a value that is no number with the argument it was given for.
inline std::string MistakeText(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  std::string what = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !app.get_subcommands({}).empty() &&
      app.get_subcommands().empty()) {
    std::string extra;  // the first word that is no option: the command typed
    for (int i = 1; i < argc && extra.empty(); ++i) {
      if (argv[i][0] != '-') extra = argv[i];
    }
    if (extra.empty() || what.find(extra) == std::string::npos) return what;
    std::string commands;
    std::string nearest;
    std::size_t best = 3;
    for (const CLI::App* command : app.get_subcommands({})) {
      commands += (commands.empty() ? "" : ", ") + command->get_name();
      const std::size_t distance = EditDistance(extra, command->get_name());
      if (distance < best) {
        best = distance;
        nearest = command->get_name();
      }
    }
    return "unknown command " + extra + (nearest.empty() ? "" : " (did you mean " + nearest + "?)") +
           "; the commands: " + commands;
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    const std::size_t equals = what.find(" = ");
    const std::size_t colon = what.find(": ");
    if (equals != std::string::npos && colon != std::string::npos && colon < equals) {
      return what.substr(colon + 2, equals - colon - 2) + ": " + what.substr(equals + 3) + " is not a number";
    }
  }
  return what;
}

// Parses the command line; an exit code when the tool should end now (help or
// version shown, or a mistake reported), nothing when it should go on.
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version: standard output
    std::fprintf(stderr, "%s: %s\n%s: run '%s --help' for the usage\n", app.get_name().c_str(),
                 MistakeText(app, error, argc, argv).c_str(), app.get_name().c_str(), app.get_name().c_str());
    return kExitUsage;
  }
}

}  // namespace quorix::tools
