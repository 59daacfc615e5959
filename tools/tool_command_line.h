// Command-line handling shared by the operator tools. --help and --version
// print on standard output and end the tool with 0; a mistake on the command
// line is a message on standard error, prefixed with the tool's name, and the
// one usage exit code 2 (CLI11's own codes differ by kind of mistake).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "quorix_version.h"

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
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version: standard output
    std::fprintf(stderr, "%s: %s\n%s: run '%s --help' for the usage\n", app.get_name().c_str(), error.what(),
                 app.get_name().c_str(), app.get_name().c_str());
    return kExitUsage;
  }
}

}  // namespace quorix::tools
