// quorix-sample: writes a complete, deterministic sample BBS for quorix.
#include <cstdio>

#include <CLI/CLI.hpp>

#include "tools/sample_bbs.h"
#include "tools/tool_error.h"

int main(int argc, char** argv) {
  CLI::App app{"quorix-sample: writes a sample BBS (settings, host files, activity logs) into DIR"};
  std::string directory;
  std::uint64_t seed = 1;
  std::string size = "small";
  app.add_option("DIR", directory, "the sample directory (created when missing)")->required();
  app.add_option("--seed", seed, "the same seed gives the same files")->capture_default_str();
  app.add_option("--size", size, "small, medium, large or huge")
      ->check(CLI::IsMember({"small", "medium", "large", "huge"}))
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  const auto summary = quorix::tools::WriteSampleBbs(directory, seed, *quorix::tools::ParseSampleSize(size));
  if (!summary.ok()) {
    std::fprintf(stderr, "quorix-sample: %s\n", quorix::tools::Describe(summary.error()).c_str());
    return 1;
  }
  const auto& s = summary.value();
  std::printf("Sample BBS written to %s: %d users, %d files, about %d calls on %d nodes.\n", directory.c_str(),
              s.users, s.files_listed, s.calls, s.nodes_with_logs);
  for (const std::string& file : s.files) std::printf("  %s/%s\n", directory.c_str(), file.c_str());
  std::printf("Run quorix there: cd %s && quorix   (bulletins go to OUT/)\n", directory.c_str());
  return 0;
}
