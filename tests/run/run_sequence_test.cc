/*
 * Runs the program's whole sequence over a small BBS in a temporary directory and checks exit
 * codes, error lines, the screen, progress events and the files left on the disk. RunFixture keeps
 * the settings and host records in memory: a test changes their bytes, puts them on the disk with
 * WriteFiles and then calls Run. The events gather in events_ over the whole test, while
 * error_text_ holds only the latest run's errors. Command line parsing and the plain log are
 * tested without the fixture.
 */
#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "records/byte_reader.h"
#include "files/held_effects.h"
#include "files/native_file_system.h"
#include "host/host_config.h"
#include "screen/backends.h"
#include "screen/progress_window.h"
#include "settings/settings_record.h"
#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

using testing::ScopedCurrentDir;
using testing::TempDir;

// A refused case has null names, and the loop must skip them, since comparing a string with a null
// pointer is undefined.
struct CommandCase {
  std::vector<std::string> arguments;
  bool usage;
  const char* settings_path;
  const char* shown_name;
};

// CFG may stand anywhere in the path, so c:\cfg\stats.dat passes by its folder, while
// quorix.config has no CFG at all. The shown name is cut to 8 characters and an extension of 3:
// SETTINGSFILE.CFGX becomes SETTINGS.CFG.
TEST(ParseCommandLine, ArgumentsNamesAndTheCfgTest) {
  const std::string long_name = std::string(64, 'A') + "\\X.CFG";  // 70 characters: "CFG" cut off
  const CommandCase cases[] = {
      {{}, false, "QUORIXNT.CFG", "QUORIXNT.CFG"},
      {{"a.cfg", "b.cfg"}, true, nullptr, nullptr},
      {{"/?"}, true, nullptr, nullptr},
      {{"/h"}, true, nullptr, nullptr},
      {{"c:\\bbs\\quorix.cfg"}, false, "C:\\BBS\\QUORIX.CFG", "QUORIX.CFG"},
      {{"c:\\cfg\\stats.dat"}, false, "C:\\CFG\\STATS.DAT", "STATS.DAT"},
      {{"settingsfile.cfgx"}, false, "SETTINGSFILE.CFGX", "SETTINGS.CFG"},
      {{"quorix.config"}, true, nullptr, nullptr},
      {{"cfg/night.cfg"}, false, "CFG/NIGHT.CFG", "NIGHT.CFG"},
      {{"\x81" "ber.cfg"}, false, "\x81" "BER.CFG", "\x81" "BER.CFG"},
      {{long_name}, true, nullptr, nullptr},
  };
  for (const CommandCase& c : cases) {
    const CommandLine command = ParseCommandLine(c.arguments);
    const std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(command.usage, c.usage) << label;
    if (c.settings_path != nullptr) {
      EXPECT_EQ(command.settings_path, c.settings_path) << label;
      EXPECT_EQ(command.shown_name, c.shown_name) << label;
    }
  }
  // The path is cut to 67 characters before the CFG test. Of the 70 here, the 64 letters and "\X."
  // are left, which is why the name is refused.
  EXPECT_EQ(ParseCommandLine({long_name}).settings_path.size(), 67u);
}

// Records the progress events that a plain log would show.
class EventRecorder : public ConsoleBackend {
 public:
  // Only a reference is kept, so the vector must outlive the console that owns this backend.
  explicit EventRecorder(std::vector<std::string>& events) : events_(events) {}
  Status CellsChanged(const ScreenCells&, int, int) override { return Status::Ok(); }
  Status LineWritten(std::string_view) override { return Status::Ok(); }
  Status PlainText(std::string_view, bool) override { return Status::Ok(); }
  Status FullScreenStarted() override { return Status::Ok(); }
  Status Event(std::string_view text) override {
    events_.emplace_back(text);
    return Status::Ok();
  }
  Status CursorVisible(bool) override { return Status::Ok(); }
  Status Finish(const ScreenCells&, int, int) override { return Status::Ok(); }
  Status LeaveScreen() override { return Status::Ok(); }

 private:
  std::vector<std::string>& events_;
};

// A small BBS in a temporary directory that is the current directory.
class RunFixture : public ::testing::Test {
 protected:
  // dir_ is declared before here_ and so is built first, which the change of directory relies on.
  // The records are sized here and start as zeros, so every switch is off until a test sets it.
  RunFixture() : here_(dir_.path()), settings_(kSettingsRecordSize), host_(kHostConfigRecordSize) {
    PutPString(settings_, settings_offset::kHomeDir, 67, "BBS\\");
    PutPString(settings_, settings_offset::kActivityDir, 67, "OUT\\");
    PutPString(settings_, settings_offset::kActivityPrefix, 5, "NODE");
    PutPString(settings_, settings_offset::kListPath, 67, "OUT\\FILES.TXT");
    PutPString(settings_, settings_offset::kTopPath, 67, "OUT\\TOPFILES.BBS");
    PutPString(settings_, settings_offset::kTransfersPath, 67, "OUT\\UPDN.BBS");
    PutPString(settings_, settings_offset::kCallersPath, 67, "OUT\\CALLERS.BBS");
    PutPString(settings_, settings_offset::kWhoCalledPath, 67, "OUT\\WHO.BBS");
    PutPString(host_, host_offset::kSystemName, 30, "Test BBS");
    PutPString(host_, host_offset::kFilesDir, 67, "BBS\\");
    PutPString(host_, host_offset::kUsersDir, 67, "BBS\\");
    dir_.MakeDir("OUT");
    dir_.WriteFile("bbs/allusers.dat", "");
    dir_.WriteFile("bbs/filearea.dat", "");
    // One zeroed record is enough for the file reports to run; with an empty file the run ends in
    // a read error.
    dir_.WriteFile("bbs/allfiles.dat", std::string(297, '\0'));
  }

  // Changes only the record in memory. WriteFiles must follow before a run can see it.
  void Switch(ReportFlag flag) { settings_[settings_offset::kReportFlags + flag] = std::byte{1}; }

  void WriteFiles(const char* settings_name = "QUORIXNT.CFG") {
    dir_.WriteFile(settings_name, settings_);
    dir_.WriteFile("bbs/makewild.dat", host_);
  }

  // A run as the program makes it, with what it lets others see held behind
  // its bulletins' flushes, when `held` is given.
  int Run(const std::vector<std::string>& arguments = {}, HeldEffects* held = nullptr) {
    NativeFileSystem files(drives_);
    // Without held effects this passes null, and the run writes straight through.
    files.HoldEffectsIn(held);
    FixedClock clock(PackDateTime(2026, 12, 22, 6, 0, 0), CalendarDate{2026, 12, 22});
    std::FILE* errors = std::tmpfile();
    // The held console has a recorder of its own that fills the same events_. A run with held
    // effects does not draw on console_, so the screen of such a run cannot be checked there.
    Console held_console(held != nullptr ? HoldBehindFlushes(std::make_unique<EventRecorder>(events_), *held)
                                         : nullptr);
    Platform platform{files, held != nullptr ? held_console : console_, clock, errors, nullptr, held};
    const int code = RunQuorix(arguments, platform);
    std::fflush(errors);
    std::rewind(errors);
    // The zeroed buffer takes at most 511 bytes, so a longer error text is kept only up to there.
    char buffer[512] = {};
    error_text_.assign(buffer, std::fread(buffer, 1, sizeof buffer - 1, errors));
    std::fclose(errors);
    return code;
  }

  TempDir dir_;
  ScopedCurrentDir here_;
  // Drive D: alone is mapped, to the "drive_d" folder.
  DriveTable drives_ = [this](char letter) -> std::optional<std::string> {
    // Other letters give no directory, which is what leads to the "is not mapped" message.
    if (letter == 'D') return dir_.Host("drive_d");
    return std::nullopt;
  };
  std::vector<std::byte> settings_;
  std::vector<std::byte> host_;
  std::vector<std::string> events_;
  // events_ must stay declared above this member: the recorder refers to it, and members are
  // destroyed in reverse order.
  Console console_{std::make_unique<EventRecorder>(events_)};
  std::string error_text_;
};

TEST_F(RunFixture, NoSettingsFileShowsUsage) {
  EXPECT_EQ(Run(), kExitUsage);
  // RowText takes the row, then the first and last column, both included: 1 to 14 gives 14
  // characters.
  EXPECT_EQ(console_.RowText(2, 1, 14), "Quorix v4.0 - ");
  EXPECT_EQ(console_.RowText(3, 1, 15), std::string(14, ' ') + "C");
  EXPECT_EQ(console_.RowText(5, 1, 29), "  Usage : QUORIX [config.cfg]");
  EXPECT_EQ(Run({"missing.cfg"}), kExitUsage);
  EXPECT_EQ(Run({"a", "b"}), kExitUsage);
  EXPECT_EQ(error_text_, "quorix: one settings file at most, not 2 arguments: a b\n");
}

// --help is the usage screen with exit 0; a refused command line adds its reason.
TEST_F(RunFixture, HelpExitsWithZeroAndARefusalGivesItsReason) {
  EXPECT_EQ(Run({"--help"}), kExitNormal);
  EXPECT_EQ(console_.RowText(5, 1, 29), "  Usage : QUORIX [config.cfg]");
  EXPECT_EQ(error_text_, "");
  EXPECT_EQ(Run({"NIGHT.INI"}), kExitUsage);
  EXPECT_EQ(console_.RowText(5, 1, 29), "  Usage : QUORIX [config.cfg]");
  EXPECT_EQ(error_text_, "quorix: the settings file's name must contain CFG (as QUORIXNT.CFG does): NIGHT.INI\n");
}

// A settings file that is not found keeps the usage screen and exit 1, and
// one line on standard error says what was looked for where.
TEST_F(RunFixture, ASettingsFileNotFoundNamesTheDirectorySearched) {
  dir_.MakeDir("drive_d");
  dir_.MakeDir("cfg");
  // Relative names are expected under the current path as the host reports it, names on drive D:
  // under dir_.path(). The two can be spelled differently when the temporary directory is reached
  // through a symbolic link.
  const std::filesystem::path here = std::filesystem::current_path();
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  // Directories are named with the host's own separators.
  std::vector<Case> cases = {
      {{}, "quorix: settings file QUORIXNT.CFG not found in " + here.string() + " (the current directory)\n"},
      {{"cfg\\night.cfg"}, "quorix: settings file cfg\\night.cfg not found in " + (here / "cfg").string() + "\n"},
      {{"d:\\night.cfg"},
       "quorix: settings file d:\\night.cfg not found in " + (std::filesystem::path(dir_.path()) / "drive_d").string() +
           "\n"},
      {{"old\\night.cfg"},
       "quorix: settings file old\\night.cfg (" + (here / "old" / "night.cfg").string() +
           ") not found: the folder " + (here / "old").string() + " does not exist (relative paths start at " +
           here.string() + ")\n"},
  };
  if (!testing::kOnWindows) {  // on Windows C: is a real drive
    cases.push_back({{"c:\\bbs\\night.cfg"},
                     "quorix: settings file c:\\bbs\\night.cfg not found: drive C: is not mapped; set QUORIX_DRIVE_C "
                     "to a host directory\n"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    EXPECT_EQ(Run(c.arguments), kExitUsage);
    EXPECT_EQ(error_text_, c.line);
  }
}

TEST_F(RunFixture, ErrorExitsCarryTheDosNumber) {
  // A settings file that is a directory: the search finds it, the open fails.
  dir_.MakeDir("DIR.CFG");
  EXPECT_EQ(Run({"dir.cfg"}), kAccessDenied);

  // The steps take the run one input further at a time. One byte less than a settings record gives
  // error 100, and the complete file then lets the run get as far as the missing makewild.dat.
  dir_.WriteFile("SHORT.CFG", std::string(kSettingsRecordSize - 1, '\0'));
  EXPECT_EQ(Run({"short.cfg"}), kReadBeyondEnd);
  EXPECT_NE(error_text_.find("run-time error 100"), std::string::npos) << error_text_;
  EXPECT_NE(error_text_.find("short.cfg"), std::string::npos) << error_text_;

  dir_.WriteFile("QUORIXNT.CFG", settings_);
  EXPECT_EQ(Run(), kFileNotFound);  // no makewild.dat
  EXPECT_NE(error_text_.find("BBS\\makewild.dat"), std::string::npos) << error_text_;

  // 806 bytes are too few for the host record, so the file opens but the read runs past its end.
  dir_.WriteFile("bbs/makewild.dat", std::string(806, '\0'));
  EXPECT_EQ(Run(), kReadBeyondEnd);

  // A missing folder gives path not found, unlike the missing file in an existing folder above.
  PutPString(settings_, settings_offset::kHomeDir, 67, "NOWHERE\\");
  dir_.WriteFile("QUORIXNT.CFG", settings_);
  EXPECT_EQ(Run(), kPathNotFound);
}

TEST_F(RunFixture, AWildcardNameIsFoundButCannotBeOpened) {
  WriteFiles();
  // The search matches the pattern to QUORIXNT.CFG, but the open takes the name with its asterisk
  // literally and finds nothing. A pattern without a match fails in the search already and shows
  // the usage screen.
  EXPECT_EQ(Run({"QUORIX*.CFG"}), kFileNotFound);
  EXPECT_NE(error_text_.find("run-time error 2"), std::string::npos) << error_text_;
  EXPECT_EQ(Run({"NOTHERE*.CFG"}), kExitUsage);
}

TEST_F(RunFixture, AllSwitchesOffDrawsAndCloses) {
  WriteFiles("night.cfg");
  EXPECT_EQ(Run({"night.cfg"}), kExitNormal);  // found although the name is upper-cased
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(console_.RowText(1), std::string(80, ' '));
  EXPECT_EQ(console_.RowText(2, 1, 29), "   Thank you for Using Quorix");
  EXPECT_EQ(console_.cursor_row(), 3);
  // Checks all 2000 cells, so that no colour of the progress window is left behind. ASSERT stops
  // at the first wrong cell instead of reporting each of them.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(console_.CellAt(column, row).attribute, 0x07);
  }
}

TEST_F(RunFixture, SwitchesThatStartNoGeneratorKeepTheirBullets) {
  // Comb Log and Top Files are switched on without the reports that would do their work, so
  // neither gives an event.
  Switch(kCombLog);
  Switch(kTopFiles);
  Switch(kDirVideo);
  WriteFiles();
  EXPECT_EQ(Run(), kExitNormal);
  EXPECT_EQ(events_, std::vector<std::string>{"Dir Video: on"});
}

TEST_F(RunFixture, GeneratorsRunInTheirFixedOrderWithTheirMarkers) {
  // The order in this list does not matter, since Switch only sets bytes; the run decides the
  // order. Reports made together are all marked running before the first of them is done.
  for (ReportFlag flag : {kFileList, kTopFiles, kTopUpDn, kTopCall, kActLog, kCombLog, kWhoYest}) Switch(flag);
  WriteFiles();
  EXPECT_EQ(Run(), kExitNormal) << error_text_;
  const std::vector<std::string> expected = {
      "Top Up/Dn: running", "Top Call: running", "Top Up/Dn: done",  "Top Call: done",
      "Act Log: running",   "Comb Log: running", "Who Yest: running", "Act Log: done",
      "Comb Log: done",     "Who Yest: done",    "File List: running", "Top Files: running",
      "File List: done",    "Top Files: done",
  };
  EXPECT_EQ(events_, expected);
}

TEST_F(RunFixture, WhoYestAloneRunsTheActivityLogsAndMarksCombLog) {
  Switch(kCombLog);
  Switch(kWhoYest);
  WriteFiles();
  EXPECT_EQ(Run(), kExitNormal) << error_text_;
  // Act Log is off and so has no events here, although its work is done for the other two.
  const std::vector<std::string> expected = {"Comb Log: running", "Who Yest: running", "Comb Log: done",
                                             "Who Yest: done"};
  EXPECT_EQ(events_, expected);
}

TEST_F(RunFixture, GeneratorErrorLeavesBusyMarksAndNoClosingScreen) {
  Switch(kFileList);
  WriteFiles();
  // This must come after the fixture's constructor, which wrote a usable file under the same name.
  dir_.WriteFile("bbs/allfiles.dat", "");  // not even record 0
  ASSERT_EQ(Run(), kReadBeyondEnd) << "the catalogue's read error must end the run";
  EXPECT_EQ(events_, std::vector<std::string>{"File List: running"});
  // CellAt takes the column first and RowText the row first: this is column 13 of row 15, the next
  // check columns 14 to 19 of row 13.
  EXPECT_EQ(console_.CellAt(13, 15).character, kBusyMark);
  EXPECT_EQ(console_.RowText(13, 14, 19), "Cfg Fi");  // the progress window still shows
}

#if !QUORIX_TESTS_ON_WINDOWS  // the lock, host paths and FIFOs of the POSIX side
// Every file under the directory with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    // Folders and FIFOs are left out, so a new empty folder does not show as a difference between
    // two snapshots.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

TEST_F(RunFixture, ASecondRunOnTheSameSettingsStopsAtOnceAndWritesNothing) {
  for (ReportFlag flag : {kFileList, kTopFiles, kTopUpDn, kTopCall, kActLog, kCombLog, kWhoYest}) Switch(flag);
  settings_[settings_offset::kNodeSwitches] = std::byte{1};
  WriteFiles();
  dir_.WriteFile("bbs/Activity.001", "Node 1\r\n-----\r\n14:05 John Smith [1] - Here at 2400 03-15-91\r\n-----\r\n");
  dir_.WriteFile("OUT/WHO.BBS", "yesterday");
  // A second file system object stands in for the other run. It locks the name in lower case, and
  // the run must still meet that lock under QUORIXNT.CFG.
  NativeFileSystem first_run;
  auto held = first_run.LockFile("quorixnt.cfg");
  ASSERT_TRUE(held.ok());
  // Taken after the lock, so that anything the lock itself leaves on the disk is in both
  // snapshots.
  const auto before = Snapshot(dir_.path());
  EXPECT_EQ(Run(), kSharingViolation);
  EXPECT_EQ(error_text_, "quorix: another quorix run is using QUORIXNT.CFG\n");
  EXPECT_EQ(Snapshot(dir_.path()), before);
  EXPECT_TRUE(events_.empty());
  // Assigning an empty pointer destroys the held lock and so releases it.
  held = Result<std::unique_ptr<FileLock>>(std::unique_ptr<FileLock>());
  EXPECT_EQ(Run(), kExitNormal) << error_text_;
  // Shows that a run with these settings does change files, without which the equal snapshots
  // above would prove nothing.
  EXPECT_NE(Snapshot(dir_.path()), before);
}

// Flushing bulletins off the run's path changes nothing that a run leaves:
// the same files with the same bytes, the same events in the same order.
TEST_F(RunFixture, ARunWithItsEffectsHeldBehindFlushesLeavesTheSame) {
  for (ReportFlag flag : {kFileList, kTopFiles, kTopUpDn, kTopCall, kActLog, kCombLog, kWhoYest}) Switch(flag);
  settings_[settings_offset::kNodeSwitches] = std::byte{1};
  settings_[settings_offset::kNodeSwitches + 1] = std::byte{1};
  // Makes room for the node records behind the settings record, as zeros.
  settings_.resize(kFullSettingsFileSize);
  WriteFiles();
  dir_.WriteFile("bbs/Activity.001", "Node 1\r\n-----\r\n14:05 John Smith [1] - Here at 2400 03-15-91\r\n-----\r\n");
  dir_.WriteFile("bbs/Activity.002", "Node 2\r\n-----\r\n15:05 Ann Lee [2] - Here at 9600 03-15-91\r\n-----\r\n");
  dir_.WriteFile("OUT/WHO.BBS", "yesterday");
  const auto before = Snapshot(dir_.path());
  ASSERT_EQ(Run(), kExitNormal) << error_text_;
  const auto direct = Snapshot(dir_.path());
  const std::vector<std::string> direct_events = events_;

  // Puts the disk back as it was before the first run: old files get their old bytes here, and the
  // loop below removes those the run created. Both are needed, or the second run would start from
  // the first one's results.
  for (const auto& [path, bytes] : before) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  for (const auto& [path, bytes] : direct) {
    if (before.count(path) == 0) std::filesystem::remove(path);
  }
  // Run only appends to events_, so without this the first run's events would be compared too.
  events_.clear();
  HeldEffects held;
  ASSERT_EQ(Run({}, &held), kExitNormal) << error_text_;
  EXPECT_EQ(Snapshot(dir_.path()), direct);
  EXPECT_EQ(events_, direct_events);
}

// A bulletin whose flush fails ends the run there: nothing after it is
// written (no bulletin, no node record, no event), and its error is the one.
TEST_F(RunFixture, ARunBehindAFailedFlushWritesNothingMoreAndReportsIt) {
  for (ReportFlag flag : {kFileList, kTopUpDn, kActLog, kWhoYest}) Switch(flag);
  settings_[settings_offset::kNodeSwitches] = std::byte{1};
  settings_.resize(kFullSettingsFileSize);
  WriteFiles();
  dir_.WriteFile("bbs/Activity.001", "Node 1\r\n-----\r\n14:05 John Smith [1] - Here at 2400 03-15-91\r\n-----\r\n");
  const auto before = Snapshot(dir_.path());
  HeldEffects held;
  // An earlier bulletin's flush, failing once the run has a bulletin of its
  // own under way (or after a while).
  const std::string out = dir_.Host("OUT");
  // ok() here says only that the effect was accepted. The flush fails later, while the run is at
  // work, and the run must pick the error up from the shared HeldEffects.
  ASSERT_TRUE(held.PublishAfterFlush(
                      [out] {
                        // Waits up to 500 times 10 milliseconds, about 5 seconds, for a file whose
                        // name starts with ".quorix-" in OUT. The result is the same failure
                        // either way; the wait only makes it arrive in the middle of a bulletin.
                        for (int wait = 0; wait < 500; ++wait) {
                          for (const auto& entry : std::filesystem::directory_iterator(out)) {
                            if (entry.path().filename().string().rfind(".quorix-", 0) == 0) {
                              return Status(MakeDosError(kDiskWriteError, "closing", "OUT\\EARLIER.BBS"));
                            }
                          }
                          std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        }
                        return Status(MakeDosError(kDiskWriteError, "closing", "OUT\\EARLIER.BBS"));
                      },
                      [] { return Status::Ok(); }, {})
                  .ok());
  EXPECT_EQ(Run({}, &held), kDiskWriteError);
  EXPECT_EQ(error_text_.rfind("quorix: run-time error 101 (disk write error) closing OUT\\EARLIER.BBS", 0), 0u)
      << error_text_;
  // The snapshot covers OUT as well, so the unfinished ".quorix-" file must be gone too.
  EXPECT_EQ(Snapshot(dir_.path()), before);
  EXPECT_TRUE(events_.empty());
}

TEST_F(RunFixture, TheErrorLineShowsBytesFromTheDataFilesAsGlyphs) {
  // A home directory that would retitle and clear a terminal if shown raw.
  PutPString(settings_, settings_offset::kHomeDir, 67, "\x1B]0;owned\x07\x1B[2J\x82\\");
  dir_.WriteFile("QUORIXNT.CFG", settings_);
  EXPECT_EQ(Run(), kPathNotFound);
  const std::string cwd = std::filesystem::current_path().string();
  // In CP437 byte 1B shows as a left arrow, 07 as a bullet and 82 as e-acute, so the terminal gets
  // printable characters in place of the control bytes.
  const std::string shown = "\u2190]0;owned\u2022\u2190[2J\u00e9";
  EXPECT_EQ(error_text_, "quorix: run-time error 3 (path not found) opening " + shown + "\\makewild.dat (" + cwd +
                             "/" + shown + "/makewild.dat)\n");
  // A missing file: the host path is the one looked for, in the folder found.
  PutPString(settings_, settings_offset::kHomeDir, 67, "BBS\\");
  dir_.WriteFile("QUORIXNT.CFG", settings_);
  EXPECT_EQ(Run(), kFileNotFound);
  EXPECT_EQ(error_text_, "quorix: run-time error 2 (file not found) opening BBS\\makewild.dat (" + cwd +
                             "/bbs/makewild.dat)\n");
}

TEST_F(RunFixture, AFifoOrDeviceInPlaceOfAnInputEndsTheRunWithError5) {
  for (ReportFlag flag : {kFileList, kTopUpDn, kActLog}) Switch(flag);
  settings_[settings_offset::kNodeSwitches] = std::byte{1};
  settings_.resize(kFullSettingsFileSize);  // with node 1's record, so that its log is read
  WriteFiles();
  dir_.WriteFile("bbs/Activity.001", "");
  const struct {
    const char* host_name;  // under the directory
    const char* shown;      // as the error line names it
    bool device;            // /dev/zero in place of a FIFO
  } cases[] = {
      {"QUORIXNT.CFG", "QUORIXNT.CFG", false},          {"bbs/makewild.dat", "BBS\\makewild.dat", false},
      {"bbs/allusers.dat", "BBS\\allusers.dat", true},   {"bbs/Activity.001", "BBS\\Activity.001", false},
      {"bbs/filearea.dat", "BBS\\filearea.dat", false},  {"bbs/allfiles.dat", "BBS\\allfiles.dat", true},
  };
  // One input is replaced at a time and put back afterwards, so the inputs read before it are good
  // and the error must name this one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host_name);
    const std::string host = dir_.Host(c.host_name);
    const std::string saved = dir_.ReadFile(c.host_name);
    ASSERT_EQ(std::remove(host.c_str()), 0);
    // mkfifo and symlink fail on a name that exists, hence the removal before. Opening a FIFO that
    // has no writer normally blocks, so a run that opened it the plain way would hang here and not
    // fail.
    ASSERT_EQ(c.device ? ::symlink("/dev/zero", host.c_str()) : ::mkfifo(host.c_str(), 0644), 0);
    EXPECT_EQ(Run(), kAccessDenied);
    EXPECT_NE(error_text_.find("opening " + std::string(c.shown) + " ("), std::string::npos) << error_text_;
    EXPECT_NE(error_text_.find("it is not a regular file"), std::string::npos) << error_text_;
    // The FIFO or link must go before the file is restored, or WriteFile would write into it.
    ASSERT_EQ(std::remove(host.c_str()), 0);
    dir_.WriteFile(c.host_name, saved);
  }
}
#endif

// Scan lines ride the stream's buffer: written to it at once, so that a run
// cut short (or a reader of the stream) loses none, though only events flush.
TEST(PlainLog, AScanLineReachesTheStreamWithoutALaterFlush) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  Console console(MakePlainLogBackend(out));
  ASSERT_TRUE(OpenScanWindow(console).ok());
  ASSERT_TRUE(console.WriteLine("Processing Node 001").ok());
  // No console call after the line: what the stream holds is all there is.
  std::fflush(out);
  std::rewind(out);
  char buffer[64] = {};
  const std::string text(buffer, std::fread(buffer, 1, sizeof buffer - 1, out));
  // The exact match also shows that opening the scan window adds nothing to a plain log.
  EXPECT_EQ(text, "Processing Node 001\n");
  std::fclose(out);
}

}  // namespace
}  // namespace quorix
