// quorix-sample: writes a complete, deterministic sample BBS for quorix.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

#include "tools/sample_bbs.h"
#include "tools/tool_command_line.h"
#include "tools/terminal.h"
#include "tools/tool_error.h"
#include "tools/tool_paths.h"

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && EqualsIgnoringCase(text.substr(text.size() - tail.size()), tail);
}

// A host data file by its name: the configuration record, the user file, the
// file catalogue, or a node log ACTIVITY.NNN.
bool IsHostFileName(std::string_view name) {
  for (std::string_view host_file : {"makewild.dat", "allusers.dat", "filearea.dat", "allfiles.dat"}) {
    if (EqualsIgnoringCase(name, host_file)) return true;
  }
  return name.size() == 12 && EqualsIgnoringCase(name.substr(0, 9), "activity.") &&
         std::all_of(name.begin() + 9, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The first settings file (a *.CFG directly in `directory`) or host file (in it
// or up to two folders down, where a BBS keeps them) found, relative to
// `directory`; nothing when the directory is missing or holds neither, so the
// sample cannot overwrite a BBS by mistake. Symbolic links are not followed.
std::optional<std::string> FindExistingBbsFile(const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator entry(directory, fs::directory_options::skip_permission_denied, error);
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const bool settings_file = entry.depth() == 0 && EndsWithIgnoringCase(name, ".cfg");
    if ((settings_file || IsHostFileName(name)) && !entry->is_directory(error)) {
      return entry->path().lexically_relative(directory).string();
    }
    if (entry.depth() >= 2) entry.disable_recursion_pending();
  }
  return std::nullopt;
}

// How to start quorix: the one installed beside this program, or built beside
// it in the build tree, by its full path; else by its name, from the PATH.
std::string QuorixBeside(const std::string& program) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(program).parent_path();
  if (folder.empty()) return "quorix";
  for (const fs::path& candidate : {folder / "quorix", folder / "quorix.exe", folder.parent_path() / "run" / "quorix",
                                    folder.parent_path() / "run" / "quorix.exe"}) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return fs::absolute(candidate, error).lexically_normal().string();
  }
  return "quorix";
}

}  // namespace

int main(int argc, char** argv) {
  quorix::tools::UseBinaryStandardStreams();
  CLI::App app{"quorix-sample: writes a sample BBS (settings, host files, activity logs) into DIR", "quorix-sample"};
  quorix::tools::AddStandardOptions(app);
  std::string directory;
  std::uint64_t seed = 1;
  std::string size = "small";
  bool force = false;
  app.add_option("DIR", directory, "the sample directory (created when missing)")->required();
  app.add_option("--seed", seed, "the same seed gives the same files")->capture_default_str();
  app.add_option("--size", size, "small, medium, large or huge")
      ->check(CLI::IsMember({"small", "medium", "large", "huge"}))
      ->capture_default_str();
  app.add_flag("--force", force, "write even where DIR already holds a settings file or host files");
  std::string today_text;
  app.add_option("--today", today_text,
                 "YYYY-MM-DD: the calls are logged on the days before it (default: today, local time)");
  if (const auto exit_code = quorix::tools::ParseCommandLine(app, argc, argv)) return *exit_code;
  if (today_text.empty()) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    today_text = text;
  }
  const auto today = quorix::tools::ParseSampleDay(today_text);
  if (!today) {
    std::fprintf(stderr,
                 "quorix-sample: --today %s is not a date YYYY-MM-DD from 1981 to 2107\n"
                 "quorix-sample: run 'quorix-sample --help' for the usage\n",
                 today_text.c_str());
    return quorix::tools::kExitUsage;
  }

  // DOS-style paths and existing folders in any letter case, as quorix takes them.
  const auto host_directory = quorix::tools::NewHostPath(directory);
  if (!host_directory.ok()) {
    std::fprintf(stderr, "quorix-sample: %s\n", quorix::tools::Describe(host_directory.error()).c_str());
    return quorix::tools::kExitFailure;
  }
  directory = host_directory.value();
  if (!force) {
    if (const auto existing = FindExistingBbsFile(directory)) {
      std::fprintf(stderr, "quorix-sample: %s already holds a BBS (%s); not writing there without --force\n",
                   directory.c_str(), existing->c_str());
      return quorix::tools::kExitFailure;
    }
  }
  const auto summary = quorix::tools::WriteSampleBbs(directory, seed, *quorix::tools::ParseSampleSize(size), *today);
  if (!summary.ok()) {
    std::fprintf(stderr, "quorix-sample: %s\n", quorix::tools::Describe(summary.error()).c_str());
    return quorix::tools::kExitFailure;
  }
  const auto& s = summary.value();
  std::printf("Sample BBS written to %s: %d users, %d files, %d new calls on %d nodes.\n", directory.c_str(),
              s.users, s.files_listed, s.calls, s.nodes_with_logs);
  for (const std::string& file : s.files) std::printf("  %s/%s\n", directory.c_str(), file.c_str());
  std::printf("Run quorix there: cd %s && %s   (bulletins go to OUT/)\n", directory.c_str(),
              QuorixBeside(argc > 0 ? argv[0] : "").c_str());
  return 0;
}
