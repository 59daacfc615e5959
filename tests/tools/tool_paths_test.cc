/*
 * Checks how two path functions find names on disk when the case of the given path differs. A
 * temporary directory gets one folder tree with a single file; both functions then run over tables
 * of DOS-style and host paths, the first requiring that the path exists, the second letting its
 * tail be missing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"
#include "tools/tool_paths.h"

namespace quorix::tools {
namespace {

TEST(ToolPaths, DosStylePathsFoundIgnoringCase) {
  if (quorix::testing::kOnWindows) GTEST_SKIP() << "on Windows the system finds names ignoring case itself";
  quorix::testing::TempDir dir;
  dir.MakeDir("BBS/OUT");
  dir.WriteFile("BBS/OUT/ACT000.BBS", "x");
  // Only an upper case C has a folder, so the c: path below resolves only if its letter is raised
  // before the lookup; D is refused.
  const DriveTable drives = [&](char letter) -> std::optional<std::string> {
    if (letter == 'C') return dir.path();
    return std::nullopt;
  };
  struct Case {
    std::string path;
    std::string host;  // relative to the directory; empty when refused
  };
  const Case kExisting[] = {
      {dir.path() + "/bbs/out/act000.bbs", "BBS/OUT/ACT000.BBS"},
      {"C:\\BBS\\out\\Act000.Bbs", "BBS/OUT/ACT000.BBS"},
      {"c:\\bbs\\out\\", "BBS/OUT"},
      {dir.path() + "/bbs/OUT/", "BBS/OUT"},
      {"C:\\BBS\\NONE.BBS", ""},
      {"D:\\BBS\\OUT", ""},
  };
  for (const Case& c : kExisting) {
    const auto resolved = ExistingHostPath(c.path, drives);
    if (c.host.empty()) {
      EXPECT_FALSE(resolved.ok()) << c.path;
    } else {
      ASSERT_TRUE(resolved.ok()) << c.path;
      EXPECT_EQ(resolved.value(), dir.Host(c.host)) << c.path;
    }
  }
  // In the web and site case the existing folder takes its spelling from the disk, BBS, and the
  // separator at the end is dropped.
  const Case kNew[] = {
      {"C:\\bbs\\out\\act000.bbs", "BBS/OUT/ACT000.BBS"},  // the existing file, in its own case
      {"C:\\bbs\\out\\new.ans", "BBS/OUT/new.ans"},
      {"C:\\Bbs\\web\\site\\", "BBS/web/site"},            // missing folders stay as written
      {dir.path() + "/bbs/Web/Site", "BBS/Web/Site"},
  };
  for (const Case& c : kNew) {
    const auto resolved = NewHostPath(c.path, drives);
    ASSERT_TRUE(resolved.ok()) << c.path;
    EXPECT_EQ(resolved.value(), dir.Host(c.host)) << c.path;
  }
  EXPECT_FALSE(NewHostPath("D:\\WEB", drives).ok());
}

}  // namespace
}  // namespace quorix::tools
