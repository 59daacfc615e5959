// Renders pages in a real browser (headless chromium) and reads the
// screenshot's pixels: a coloured cell is filled with its background, a
// box-drawing stroke runs unbroken from one row into the next, the
// dashboard's bars are as high as their values give, and at a phone's width
// nothing reaches past the page's right margin. Without a browser on the
// machine the tests report themselves skipped.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"
#include "tools/bulletin_html.h"
#include "tools/bulletin_site.h"
#include "tools/bulletin_view.h"
#include "tools/sample_bbs.h"
#include "tools/site_charts.h"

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

// Takes a screenshot of the page at the window's size; fails the test when the browser does.
std::optional<Screenshot> Shoot(const std::string& browser, const quorix::testing::TempDir& dir, const std::string& page,
                                int width, int height) {
  dir.MakeDir("profile");
  std::vector<std::string> command = {"timeout", "120", browser, "--headless", "--disable-gpu", "--disable-quic",
                                      "--no-first-run", "--disable-background-networking",
                                      "--disable-component-update", "--disable-sync",
                                      "--user-data-dir=" + dir.Host("profile"),
                                      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                      "--force-device-scale-factor=1", "--hide-scrollbars",
                                      "--screenshot=" + dir.Host("shot.png")};
  if (::geteuid() == 0) command.push_back("--no-sandbox");  // the sandbox refuses to run as root
  command.push_back("file://" + page);
  std::filesystem::remove(dir.Host("shot.png"));
  const int status = RunProgram(command, dir.Host("browser.log"));
  EXPECT_EQ(status, 0) << "the browser failed; its output:\n" << dir.ReadFile("browser.log");
  return ReadPng(dir.Host("shot.png"));
}

TEST(BulletinInBrowser, CellsAreFilledAndStrokesMeetAcrossRows) {
  const auto browser = FindBrowser();
  if (!browser) GTEST_SKIP() << "no browser: install chromium or set QUORIX_BROWSER to run this test";

  // Row 0: a vertical stroke in bright white on blue in column 2 and a red
  // cell in column 3; row 1: the stroke again, and a double one in column 4.
  const std::string bulletin = "@07@ok@1F@\xB3@4E@ @1F@\xBA\r\n@07@  @1F@\xB3 \xBA\r\n";
  quorix::testing::TempDir dir;
  dir.WriteFile("page.html", RenderHtmlPage(InterpretBulletin(bulletin, false), {.title = "test"}));
  const auto shot = Shoot(*browser, dir, dir.Host("page.html"), 800, 300);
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

std::uint32_t Rgb(const char* hex) { return static_cast<std::uint32_t>(std::stoul(std::string(hex + 1), nullptr, 16)); }

// Two nights of the run record: 10 calls on 2027-01-01 (1, 2, 3 and 4 in the
// first four baud classes), 50 on 2027-01-02, all in the first.
void WriteTwoNights(const quorix::testing::TempDir& dir) {
  auto night = [](const std::string& date, const std::string& calls) {
    return R"({"schema":"quorix-run/1","time":")" + date + R"(T05:00:12+01:00","time_zone":"CET","date":")" + date +
           R"(","bbs":"Harbour BBS","reports":["activity"],"baud_labels":["300","1200","2400","9600","Fax"],)"
           R"("protocol_names":["Zmodem","Ymodem","Xmodem","Kermit","Ymodem-G","Sealink","Other"],)"
           R"("activity_names":["A","B","C","D","E","F","G","H","I","J","K","L","M","N","O","P","Q"],)"
           R"("nodes":[{"node":1,"calls":)" + calls + R"(,"cps":[0,0,0,0,0],"protocol_uses":[0,0,0,0,0,0,0],)"
           R"("protocol_cps":[0,0,0,0,0,0,0],"activity":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}],)"
           R"("system":{"calls":)" + calls + R"(,"cps":[0,0,0,0,0],"protocol_uses":[0,0,0,0,0,0,0],)"
           R"("protocol_cps":[0,0,0,0,0,0,0],"activity":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},)"
           R"("calls_counted":10,"new_users":1})";
  };
  dir.MakeDir("history");
  dir.WriteFile("history/runs.jsonl", night("2027-01-02", "[1,2,3,4,0]") + "\n" + night("2027-01-03", "[50,0,0,0,0]") + "\n");
}

TEST(SiteInBrowser, TheDashboardsBarsAreAsHighAsTheirValues) {
  const auto browser = FindBrowser();
  if (!browser) GTEST_SKIP() << "no browser: install chromium or set QUORIX_BROWSER to run this test";
  quorix::testing::TempDir dir;
  dir.MakeDir("OUT");
  dir.WriteFile("OUT/NEWS.BBS", "@0F@Welcome\r\n");
  WriteTwoNights(dir);
  const auto written = WriteBulletinSite(
      {.bulletin_folder = dir.Host("OUT"), .site_folder = dir.Host("site"), .history_folder = dir.Host("history")});
  ASSERT_TRUE(written.ok());
  const auto shot = Shoot(*browser, dir, dir.Host("site/index.html"), 1280, 2400);
  ASSERT_TRUE(shot.has_value()) << "no readable screenshot";

  // The first chart is the last 30 days': its top left is the first pixel of the chart's background.
  const std::uint32_t background = Rgb(kChartBackground);
  int left = -1, top = -1;
  for (int y = 0; y < shot->height && top < 0; ++y) {
    for (int x = 0; x < shot->width; ++x) {
      if (shot->At(x, y) == background) {
        left = x;
        top = y;
        break;
      }
    }
  }
  ASSERT_GE(top, 0) << "no chart drawn";
  // 30 bars of 16 pixels, each 12 wide and centred; the axis tops at 50 calls.
  constexpr int kBarStep = 16, kBarWidth = 12;
  const int bottom = top + kChartTop + kChartPlotHeight;  // the first pixel under the bars
  auto bar_x = [&](int day) { return left + kChartLeft + day * kBarStep + (kBarStep - kBarWidth) / 2 + kBarWidth / 2; };
  // 2027-01-02, the last day: 50 of 50, the plot's whole height, in the first class's colour.
  EXPECT_EQ(shot->At(bar_x(29), bottom - kChartPlotHeight), Rgb(kChartColours[0]));
  EXPECT_EQ(shot->At(bar_x(29), bottom - 1), Rgb(kChartColours[0]));
  // 2027-01-01: 10 of 50 is 40 pixels, the 4 calls of the fourth class on top (16 pixels), the 1 of the first at the foot.
  EXPECT_EQ(shot->At(bar_x(28), bottom - 40), Rgb(kChartColours[3]));
  EXPECT_EQ(shot->At(bar_x(28), bottom - 41), background);
  EXPECT_EQ(shot->At(bar_x(28), bottom - 25), Rgb(kChartColours[3]));
  EXPECT_EQ(shot->At(bar_x(28), bottom - 1), Rgb(kChartColours[0]));
  // A day without calls has no bar.
  EXPECT_EQ(shot->At(bar_x(27), bottom - 3), background);
}

// At a phone's width the page's right margin (the body's padding) shows the
// page's own background all the way down: no screen, table or chart reaches into it.
void ExpectNothingCutOffAtPhoneWidth(const std::string& browser, const quorix::testing::TempDir& dir,
                                     const std::string& page) {
  constexpr int kPhoneWidth = 390, kPhoneMargin = 4;
  const auto shot = Shoot(browser, dir, page, kPhoneWidth, 1600);
  ASSERT_TRUE(shot.has_value()) << "no readable screenshot of " << page;
  ASSERT_EQ(shot->width, kPhoneWidth);
  constexpr std::uint32_t kPageBackground = 0x202020;
  int reached = 0;
  for (int y = 0; y < shot->height; ++y) {
    for (int x = kPhoneWidth - kPhoneMargin; x < kPhoneWidth; ++x) {
      if (shot->At(x, y) != kPageBackground) ++reached;
    }
  }
  EXPECT_EQ(reached, 0) << page << ": " << reached << " pixels in the right margin are not the page's background";
  // And the page shows something: the screen or the tables are there.
  int drawn = 0;
  for (int y = 0; y < shot->height; ++y) {
    if (shot->At(kPhoneWidth / 2, y) != kPageBackground) ++drawn;
  }
  EXPECT_GT(drawn, 20) << page << " shows nothing";
}

TEST(SiteInBrowser, NothingIsCutOffAtAPhonesWidth) {
  const auto browser = FindBrowser();
  if (!browser) GTEST_SKIP() << "no browser: install chromium or set QUORIX_BROWSER to run this test";
  quorix::testing::TempDir dir;
  dir.MakeDir("OUT");
  std::string bulletin = "@1F@";
  for (int row = 0; row < 30; ++row) bulletin += std::string(80, row % 2 == 0 ? '\xDB' : 'W');
  dir.WriteFile("OUT/WIDE.BBS", bulletin + "@07@\r\n");
  WriteTwoNights(dir);
  const auto written = WriteBulletinSite(
      {.bulletin_folder = dir.Host("OUT"), .site_folder = dir.Host("site"), .history_folder = dir.Host("history")});
  ASSERT_TRUE(written.ok());
  ExpectNothingCutOffAtPhoneWidth(*browser, dir, dir.Host("site/index.html"));
  ExpectNothingCutOffAtPhoneWidth(*browser, dir, dir.Host("site/WIDE.BBS.html"));
}

TEST(SiteInBrowser, TheLargestPageOfALargeBbsRendersInSeconds) {
  const auto browser = FindBrowser();
  if (!browser) GTEST_SKIP() << "no browser: install chromium or set QUORIX_BROWSER to run this test";
  quorix::testing::TempDir dir;
  ASSERT_TRUE(WriteSampleBbs(dir.path(), 7, SampleSize::kLarge).ok());
  {
    quorix::testing::ScopedCurrentDir here(dir.path());
    ASSERT_EQ(quorix::testing::RunProgram(QUORIX_PROGRAM, "", "run.log"), 0) << dir.ReadFile("run.log");
  }
  const auto written = WriteBulletinSite({.bulletin_folder = dir.Host("OUT"), .site_folder = dir.Host("site")});
  ASSERT_TRUE(written.ok());
  std::string largest;
  std::uintmax_t largest_size = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Host("site"))) {
    if (entry.path().extension() == ".html" && entry.file_size() > largest_size) {
      largest_size = entry.file_size();
      largest = entry.path().string();
    }
  }
  ASSERT_FALSE(largest.empty());
  const auto start = std::chrono::steady_clock::now();
  const auto shot = Shoot(*browser, dir, largest, 1280, 1000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(shot.has_value()) << "no readable screenshot of " << largest;
  std::cout << "the largest page, " << largest_size << " bytes, rendered in " << seconds << " s\n";
  EXPECT_LT(seconds, 20.0) << largest;
}

}  // namespace
}  // namespace quorix::tools
