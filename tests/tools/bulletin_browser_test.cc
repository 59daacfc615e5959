// Renders a bulletin page in a real browser (headless chromium) and reads the
// screenshot's pixels at known cells: a coloured cell is filled with its
// background, and a box-drawing stroke runs unbroken from one row into the
// next. Without a browser on the machine the test reports itself skipped.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/bulletin_html.h"
#include "tools/bulletin_view.h"

extern char** environ;

namespace quorix::tools {
namespace {

// QUORIX_BROWSER names the browser; else Debian's chromium on the PATH.
std::optional<std::string> FindBrowser() {
  if (const char* named = std::getenv("QUORIX_BROWSER"); named != nullptr && *named != '\0') return named;
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string directory(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return std::nullopt;
}

// Runs the program with its own argument list (no shell); its exit status.
int RunProgram(const std::vector<std::string>& arguments, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return (std::uint32_t{rgb[at]} << 16) | (std::uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
  }
};

std::optional<Screenshot> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Screenshot shot;
  shot.width = static_cast<int>(image.width);
  shot.height = static_cast<int>(image.height);
  shot.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr) == 0) return std::nullopt;
  return shot;
}

// Cell (column, row) of the first screen: its pixel at (dx, dy) inside it.
int CellX(int column, int dx) { return kHtmlTextLeft + column * kHtmlCellWidth + dx; }
int CellY(int row, int dy) { return kHtmlTextTop + row * kHtmlCellHeight + dy; }

TEST(BulletinInBrowser, CellsAreFilledAndStrokesMeetAcrossRows) {
  const auto browser = FindBrowser();
  if (!browser) GTEST_SKIP() << "no browser: install chromium or set QUORIX_BROWSER to run this test";

  // Row 0: a vertical stroke in bright white on blue in column 2 and a red
  // cell in column 3; row 1: the stroke again, and a double one in column 4.
  const std::string bulletin = "@07@ok@1F@\xB3@4E@ @1F@\xBA\r\n@07@  @1F@\xB3 \xBA\r\n";
  quorix::testing::TempDir dir;
  dir.WriteFile("page.html", RenderHtmlPage(InterpretBulletin(bulletin, false), {.title = "test"}));
  dir.MakeDir("profile");

  std::vector<std::string> command = {"timeout", "120", *browser, "--headless", "--disable-gpu", "--disable-quic",
                                      "--no-first-run", "--disable-background-networking",
                                      "--disable-component-update", "--disable-sync",
                                      "--user-data-dir=" + dir.Host("profile"), "--window-size=800,300",
                                      "--force-device-scale-factor=1", "--hide-scrollbars",
                                      "--screenshot=" + dir.Host("shot.png")};
  if (::geteuid() == 0) command.push_back("--no-sandbox");  // the sandbox refuses to run as root
  command.push_back("file://" + dir.Host("page.html"));
  const int status = RunProgram(command, dir.Host("browser.log"));
  ASSERT_EQ(status, 0) << "the browser failed; its output:\n" << dir.ReadFile("browser.log");
  const auto shot = ReadPng(dir.Host("shot.png"));
  ASSERT_TRUE(shot.has_value()) << "no readable screenshot";
  ASSERT_GE(shot->width, CellX(80, 0));
  ASSERT_GE(shot->height, CellY(2, 0));

  constexpr std::uint32_t kBlue = 0x0000AA, kRed = 0xAA0000, kWhite = 0xFFFFFF, kBlack = 0x000000;
  // The red cell is red from corner to corner, the screen beside it black.
  for (const auto& [dx, dy] : {std::pair{0, 0}, {8, 0}, {0, 17}, {8, 17}, {4, 9}}) {
    EXPECT_EQ(shot->At(CellX(3, dx), CellY(0, dy)), kRed) << "red cell at " << dx << "," << dy;
  }
  EXPECT_EQ(shot->At(CellX(5, 4), CellY(0, 9)), kBlack);
  // The single stroke (columns 3-4 of its cell) is white through both rows,
  // with the blue background on either side of it.
  for (int y = CellY(0, 0); y < CellY(2, 0); ++y) {
    EXPECT_EQ(shot->At(CellX(2, 3), y), kWhite) << "single stroke broken at y " << y;
    EXPECT_EQ(shot->At(CellX(2, 4), y), kWhite) << "single stroke broken at y " << y;
    EXPECT_EQ(shot->At(CellX(2, 0), y), kBlue) << "stroke's background at y " << y;
    EXPECT_EQ(shot->At(CellX(2, 7), y), kBlue) << "stroke's background at y " << y;
    // The double stroke: both lines unbroken, the gap between them blue.
    EXPECT_EQ(shot->At(CellX(4, 1), y), kWhite) << "double stroke broken at y " << y;
    EXPECT_EQ(shot->At(CellX(4, 6), y), kWhite) << "double stroke broken at y " << y;
    EXPECT_EQ(shot->At(CellX(4, 3), y), kBlue) << "double stroke's gap at y " << y;
  }
}

}  // namespace
}  // namespace quorix::tools
