// A small BBS in memory for runs with --history, and what reads their files.
#pragma once

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "activity/node_stats.h"
#include "host/host_config.h"
#include "records/byte_reader.h"
#include "run/run_sequence.h"
#include "settings/settings_record.h"
#include "tests/activity/activity_fixtures.h"
#include "tests/catalogue/catalogue_fixture.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/quiet_backend.h"
#include "tests/users/user_file_builder.h"

namespace quorix::testing {

using Json = nlohmann::ordered_json;

// The length is passed along with the pointer, so zero bytes inside a record are kept and do not
// end the text.
inline std::string AsText(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Reads a stream from its start and closes it, so the caller must not use the stream again. The
// rewind is needed both to get back to the first byte and to turn from writing to reading.
inline std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// A newline ends a line and does not begin another: "a\n" gives one element and "a\nb" gives two.
// A last line without a newline is kept as well, because substr cuts the oversized count down to
// what is left.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

inline const std::string kHeader1 = "14:05 John Smith [1] - Springfield, IL at 2400 03-15-91";

// A small BBS in memory: two users, node 1's log, one file area with one file,
// every report on.
struct HistoryBbs {
  HistoryBbs() {
    settings = testing::SettingsFile(testing::TestLabels(), kNodeCount);
    // Only the leading record is zeroed, so that the fields set below start from nothing; what
    // SettingsFile put after it stays as it was.
    for (std::size_t i = 0; i < kSettingsRecordSize; ++i) settings[i] = std::byte{0};
    PutPString(settings, settings_offset::kHomeDir, 67, "BBS\\");
    PutPString(settings, settings_offset::kActivityDir, 67, "OUT\\");
    PutPString(settings, settings_offset::kActivityPrefix, 5, "NODE");
    PutPString(settings, settings_offset::kListPath, 67, "OUT\\FILES.TXT");
    PutPString(settings, settings_offset::kTopPath, 67, "OUT\\TOPFILES.BBS");
    PutPString(settings, settings_offset::kTransfersPath, 67, "OUT\\UPDN.BBS");
    PutPString(settings, settings_offset::kCallersPath, 67, "OUT\\CALLERS.BBS");
    PutPString(settings, settings_offset::kWhoCalledPath, 67, "OUT\\WHO.BBS");
    // The loop takes the report flags as consecutive numbers from kFileList to kWhoYest, both
    // included.
    for (int flag = kFileList; flag <= kWhoYest; ++flag) settings[settings_offset::kReportFlags + flag] = std::byte{1};
    settings[settings_offset::kNodeSwitches] = std::byte{1};
    settings[settings_offset::kAreaSwitches] = std::byte{1};
    // AsText makes a copy, so a later change to settings reaches a run only after another AddFile.
    files.AddFile("QUORIXNT.CFG", AsText(settings));

    std::vector<std::byte> host(kHostConfigRecordSize);
    PutPString(host, host_offset::kSysopFirstName, 15, "Jane");
    PutPString(host, host_offset::kSysopLastName, 15, "Doe");
    PutPString(host, host_offset::kSystemName, 30, "Test BBS");
    PutPString(host, host_offset::kFilesDir, 67, "BBS\\");
    PutPString(host, host_offset::kUsersDir, 67, "BBS\\");
    files.AddFile("BBS\\makewild.dat", AsText(host));
    files.AddFile("BBS\\allusers.dat",
                  testing::UserFile({{"ALICE CALLER", 50, 3, 7, 1, 700, 100}, {"BOB LOADER", 5, 0, 1, 20, 10, 4000}},
                                    0));
    files.AddFile("BBS\\filearea.dat", testing::AreaRecordBytes("Games"));
    files.AddFile("BBS\\allfiles.dat", testing::FileRecordBytes(testing::Rec("RECORD0.ZIP")) +
                                           testing::FileRecordBytes(testing::Rec("DOOM.ZIP", 2048, 1, 9, "Shooter")));
    Log({kHeader1, "14:06 Downloaded GAME.ZIP Zmodem (CPS = 230)"});
    files.AddDirectory("OUT");
  }

  // Node 1's log: the calls so far, then these lines, in call blocks of their own.
  void Log(std::initializer_list<std::string> lines) {
    // A line longer than 6 characters that contains " at " is taken for a call header and gets a
    // separator before it. Other lines, such as "14:06 Downloaded GAME.ZIP", stay in the block of
    // the call above, so a caller action containing " at " would wrongly open a new block.
    for (const std::string& line : lines) {
      if (line.size() > 6 && line.find(" at ") != std::string::npos) log += testing::LogText({"-----"});
      log += testing::LogText({line});
    }
    // The closing separator goes into the file but not into log. The next call of Log therefore
    // continues the old text without two separators in a row.
    files.AddFile("BBS\\Activity.001", log + testing::LogText({"-----"}));
  }

  // Console, clock, streams and run log are new for a run, while files lives on in the struct.
  // Calling Run again with a later date therefore plays the next night over the history the last
  // one left.
  int Run(const std::vector<std::string>& arguments = {"--history", "HIST"}, CalendarDate today = {1991, 3, 16}) {
    Console console(std::make_unique<QuietBackend>());
    FixedClock clock(PackDateTime(today.year, today.month, today.day, 6, 0, 0), today);
    // The offset is in minutes: 60 appears as "+01:00" in the run record's time.
    clock.set_zone(60, "CET");
    std::FILE* errors = std::tmpfile();
    std::FILE* lines = std::tmpfile();
    std::FILE* warnings = std::tmpfile();
    RunLog run_log(clock, RunLogStreams{.lines = lines, .warnings = warnings});
    Platform platform{files, console, clock, errors, &run_log};
    platform.work = WorkTuning{.workers = 0};
    const int code = RunQuorix(arguments, platform);
    // The streams are read only once RunQuorix has returned, because ReadAll closes them while the
    // run log and the platform still point to them.
    error_line = ReadAll(errors);
    log_text = ReadAll(lines);
    warning_text = ReadAll(warnings);
    return code;
  }

  // A missing file reads as "(none)", which no run writes, so it cannot be mistaken for an empty
  // file. LastRun turns a missing file into a JSON null instead of a parse exception.
  std::string Runs() const { return files.Contents("HIST\\runs.jsonl").value_or("(none)"); }
  Json LastRun() const { return Json::parse(files.Contents("HIST\\last-run.json").value_or("null")); }

  std::vector<std::byte> settings;
  std::string log;
  MemoryFileSystem files;
  std::string error_line;
  std::string log_text;
  std::string warning_text;
};

}  // namespace quorix::testing
