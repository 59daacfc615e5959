// A settings file written under a file-size limit: the write fails, and the
// tool says so, keeps the old file and leaves no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "text/status.h"
#include "tools/cfg_commands.h"

namespace quorix::tools {
namespace {

using quorix::testing::TempDir;

// What the child tells of its set: the DOS error, or 0 for a success.
int SetUnderSizeLimit(const std::string& path, rlim_t limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    (void)std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    const rlimit small{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(200);
    std::vector<std::string> warnings;
    const Status status = SetSettingsFields(path, {"HomeDir=C:\\NEW\\"}, warnings);
    ::_exit(status.ok() ? 0 : status.error().code);
  }
  int child_status = 0;
  if (child < 0 || ::waitpid(child, &child_status, 0) != child || !WIFEXITED(child_status)) return -1;
  return WEXITSTATUS(child_status);
}

TEST(SettingsFileWrite, AWriteBeyondTheFileSizeLimitFailsAndKeepsTheOldFile) {
  TempDir dir;
  std::vector<std::string> warnings;
  ASSERT_TRUE(NewSettingsFile(dir.Host("S.CFG"), std::nullopt, false, warnings).ok());
  const std::string original = dir.ReadFile("S.CFG");
  ASSERT_GT(original.size(), 4096u);
  for (const rlim_t limit : {rlim_t{0}, rlim_t{3}, rlim_t{4096}, static_cast<rlim_t>(original.size() - 1)}) {
    EXPECT_EQ(SetUnderSizeLimit(dir.Host("S.CFG"), limit), kDiskWriteError) << "limit " << limit;
    EXPECT_TRUE(dir.ReadFile("S.CFG") == original) << "limit " << limit;
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"S.CFG"}) << "limit " << limit;
  }
}

}  // namespace
}  // namespace quorix::tools
