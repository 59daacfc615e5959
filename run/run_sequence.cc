#include "run/run_sequence.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <new>

#include "activity/activity_run.h"
#include "catalogue/catalogue_run.h"
#include "text/cp437.h"
#include "files/dos_path.h"
#include "text/fixed_string.h"
#include "files/held_effects.h"
#include "files/staged_changes.h"
#include "files/staging_file_system.h"
#include "records/host_files.h"
#include "text/text.h"
#include "history/history_record.h"
#include "host/host_config.h"
#include "screen/progress_window.h"
#include "screen/report_services.h"
#include "work/task_pool.h"
#include "settings/settings_record.h"
#include "users/user_rankings.h"
#include "quorix_version.h"

namespace quorix {

namespace {

constexpr std::int16_t kRankingPlaces = 10;

Status ShowUsage(Console& console) {
  console.SetAttribute(kAttrClosing);
  QX_TRY(console.WriteLine());
  QX_TRY(console.WriteLine("Quorix v4.0 - BBS activity, file and caller bulletins by the Quorix Team"));
  QX_TRY(console.WriteLine(std::string(14, ' ') +
                           "Contact the Quorix Team for help, information and updates."));
  QX_TRY(console.WriteLine());
  QX_TRY(console.WriteLine("  Usage : QUORIX [config.cfg]"));
  QX_TRY(console.WriteLine());
  QX_TRY(console.WriteLine());
  return console.Finish();
}

Status ShowClosingScreen(Console& console) {
  // A report section may have left the smaller scan window in force, so the window is widened to
  // the whole screen before it is cleared.
  QX_TRY(console.Window(1, 1, kScreenColumns, kScreenRows));
  console.SetAttribute(kAttrClosing);
  QX_TRY(console.ClearWindow());
  QX_TRY(console.WriteLine());
  QX_TRY(console.WriteLine(kClosingLine));
  return console.Finish();
}

// Busy or done marks on the markers whose switches are on, in the given order.
Status MarkReports(Console& console, const SettingsRecord& settings,
                   std::initializer_list<ReportFlag> flags, std::uint8_t mark) {
  for (ReportFlag flag : flags) {
    // Markers count from 1 and flags from 0, so the flag with value 0 has marker 1. The order of
    // the flags and the order of the markers must change together.
    if (settings.on(flag)) QX_TRY(SetMarker(console, static_cast<int>(flag) + 1, mark));
  }
  return Status::Ok();
}

// The labels of the reports whose switches are on, for the log ("Top Up/Dn, Top Call").
std::string ReportTitle(const SettingsRecord& settings, std::initializer_list<ReportFlag> flags) {
  std::string title;
  for (ReportFlag flag : flags) {
    if (!settings.on(flag)) continue;
    // The comma goes in only once a label is present, so a switched-off first flag leaves no
    // leading separator.
    if (!title.empty()) title += ", ";
    title += MarkerLabel(static_cast<int>(flag) + 1);
  }
  return title;
}

// Why the search found no settings file, in one line for standard error:
// the path as typed and the directory searched (or the host path and the
// first folder missing), or what kept the path from
// reaching a directory (an unmapped drive, a missing directory).
std::string SettingsNotFoundLine(FileSystem& files, const std::string& settings_path) {
  const DosPathParts parts = SplitDosPath(settings_path);
  std::string line = "quorix: settings file " + Cp437ToUtf8(settings_path) + " not found";
  const Result<std::string> host = files.HostPathOf(settings_path);
  if (!host.ok()) {
    const DosError& error = host.error();
    const std::string why = error.detail.empty() ? std::string(DosErrorMeaning(error.code)) : error.detail;
    if (!error.host_path.empty() && error.host_path != settings_path) {
      line.insert(line.size() - std::string_view(" not found").size(), " (" + SafeHostText(error.host_path) + ")");
    }
    return line + ": " + SafeHostText(why);
  }
  if (host.value().empty()) return line;  // a file system without host paths
  const std::string& host_path = host.value();
  // The host's own separators: "/" on POSIX, "\\" (or "/") on Windows.
  const std::string directory = std::filesystem::path(host_path).parent_path().string();
  line += " in " + SafeHostText(directory);
  if (parts.directory.empty()) line += " (the current directory)";
  return line;
}

// The history folder (a host path, taken as a DOS path: both separators
// separate, and an exact name is found first), without separators at its end.
std::string HistoryFolder(const std::string& history_dir) {
  std::string path = history_dir;
  while (path.size() > 1 && IsDosSeparator(path.back())) path.pop_back();
  return path;
}

// A file of the history folder.
std::string HistoryPath(const std::string& history_dir, std::string_view name) {
  std::string path = HistoryFolder(history_dir);
  if (!path.empty() && !IsDosSeparator(path.back())) path += '/';
  return path + std::string(name);
}

// The record's names of the reports whose switches are on, in their order.
std::vector<std::string> RecordedReports(const SettingsRecord& settings) {
  static constexpr std::pair<ReportFlag, std::string_view> kNames[] = {
      {kTopUpDn, "top_transfers"}, {kTopCall, "top_callers"}, {kActLog, "activity"},   {kCombLog, "combined"},
      {kWhoYest, "who_called"},    {kFileList, "file_list"},  {kTopFiles, "top_files"},
  };
  std::vector<std::string> names;
  for (const auto& [flag, name] : kNames) {
    if (settings.on(flag)) names.emplace_back(name);
  }
  return names;
}

// The whole of a file, or nothing when there is none.
Result<std::optional<std::string>> ReadWholeFile(FileSystem& files, const std::string& path) {
  Result<std::unique_ptr<File>> opened = files.Open(path, Access::kRead);
  if (!opened.ok()) {
    if (opened.error().code == kFileNotFound) return std::optional<std::string>();
    return opened.status();
  }
  std::unique_ptr<File> file = std::move(opened).value();
  std::string text;
  std::array<std::byte, 1 << 16> buffer;
  while (true) {
    QX_ASSIGN_OR_RETURN(const std::size_t got, file->Read(buffer));
    if (got == 0) break;
    text.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  QX_TRY(file->Close());
  return std::optional<std::string>(std::move(text));
}

Status WriteWholeFile(FileSystem& files, const std::string& path, std::string_view text) {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files.CreateWhole(path));
  QX_TRY(WriteText(*file, text));
  return file->Close();
}

// The run's record into the history folder (made when missing, one level):
// runs.jsonl gets the run's line after the earlier ones, last-run.json the
// run in full. Both are written whole and take their place with the run's
// commit. A dry run makes no folder; without one it writes nothing there.
Status WriteRunHistory(FileSystem& files, const CommandLine& command, const RunContext& context,
                       const RunRecord& record, RunLog& log) {
  const std::string folder = HistoryFolder(command.history_dir);
  if (command.dry_run) {
    QX_ASSIGN_OR_RETURN(const std::optional<std::string> found, files.Search(folder));
    if (!found) {
      log.Note("the history folder " + command.history_dir + " is missing; a run makes it");
      return Status::Ok();
    }
  } else {
    QX_TRY(files.MakeDirectory(folder));
  }
  const std::string runs_path = HistoryPath(command.history_dir, kRunsFileName);
  QX_ASSIGN_OR_RETURN(const std::optional<std::string> earlier, ReadWholeFile(files, runs_path));
  std::string runs;
  if (earlier) {
    const Result<std::string> host_path = files.HostPathOf(runs_path);
    runs = KeptRunLines(*earlier, log, host_path.ok() ? host_path.value() : runs_path);
  }
  runs += RunLine(context, record);
  runs += '\n';
  QX_TRY(WriteWholeFile(files, runs_path, runs));
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> last_run,
                      files.CreateWhole(HistoryPath(command.history_dir, kLastRunFileName)));
  QX_TRY(WriteLastRun(context, record, [&](std::string_view piece) { return WriteText(*last_run, piece); }));
  return last_run->Close();
}

// The host paths of every file the run writes (as far as they resolve),
// for the stale temporary files beside them.
std::vector<std::string> WrittenPaths(StagingFileSystem& files, const std::string& settings_path,
                                      const SettingsRecord& settings, const std::string& history_dir) {
  std::vector<std::string> paths{files.CommitNameOf(settings_path)};
  for (const std::string* path : {&settings.who_called_path, &settings.list_path, &settings.top_path,
                                  &settings.transfers_path, &settings.callers_path}) {
    if (!path->empty()) paths.push_back(files.CommitNameOf(*path));
  }
  paths.push_back(files.CommitNameOf(settings.activity_dir + settings.activity_prefix + "000.BBS"));
  if (!history_dir.empty()) paths.push_back(files.CommitNameOf(HistoryPath(history_dir, kRunsFileName)));
  return paths;
}

// Under the lock, before the run reads anything: a commit that an earlier
// run began is finished (or, not whole, dropped), and the temporary files
// that killed runs left beside the files the run writes are removed. A dry
// run only says what it finds.
Status RecoverEarlierRuns(StagingFileSystem& files, CommitSteps& steps, const CommandLine& command,
                          const SettingsRecord& settings, RunLog& log) {
  const std::string journal = JournalPathFor(files.CommitNameOf(command.settings_path));
  if (command.dry_run) {
    QX_ASSIGN_OR_RETURN(const std::optional<std::string> pending, steps.ReadWhole(journal));
    if (pending) {
      log.Note("an interrupted run left its commit in " + journal +
               "; the next run completes it first (this dry run reads the files as they are)");
    }
    return Status::Ok();
  }
  QX_ASSIGN_OR_RETURN(const Recovery recovery, RecoverCommit(steps, journal));
  if (recovery == Recovery::kRolledForward) log.Note("completed the commit of an interrupted run (" + journal + ")");
  if (recovery == Recovery::kDiscarded) log.Note("removed the unfinished journal of an interrupted run (" + journal + ")");
  QX_ASSIGN_OR_RETURN(const std::size_t removed,
                      RemoveStaleTemporaryFiles(steps, WrittenPaths(files, command.settings_path, settings,
                                                                     command.history_dir)));
  if (removed > 0) {
    log.Note("removed " + std::to_string(removed) + (removed == 1 ? " temporary file" : " temporary files") +
             " left by an interrupted run");
  }
  return Status::Ok();
}

Status Run(const CommandLine& command, Platform& platform, RunLog& log, StagedChanges& staged, bool& usage_shown) {
  FileSystem& platform_files = platform.files;
  Console& console = platform.console;

  if (command.usage) {
    usage_shown = true;
    QX_TRY(ShowUsage(console));
    if (!command.usage_reason.empty()) {
      std::fprintf(platform.errors, "quorix: %s\n", SafeHostText(command.usage_reason).c_str());
      std::fflush(platform.errors);
    }
    return Status::Ok();
  }
  QX_ASSIGN_OR_RETURN(std::optional<std::string> found, platform_files.Search(command.settings_path));
  if (!found) {
    usage_shown = true;
    QX_TRY(ShowUsage(console));
    std::fprintf(platform.errors, "%s\n", SettingsNotFoundLine(platform_files, command.typed_path).c_str());
    std::fflush(platform.errors);
    return Status::Ok();
  }
  // One run at a time per settings file: a second one stops here, having
  // written nothing but its error line.
  QX_ASSIGN_OR_RETURN(const std::unique_ptr<FileLock> run_lock, platform_files.LockFile(command.settings_path));

  // The run's record, when one is kept: its time is the run's start.
  std::optional<RunRecord> record;
  RunContext record_context;
  if (!command.history_dir.empty()) {
    record.emplace();
    record_context.started = platform.clock.LocalNow();
    record_context.time_zone = platform.clock.TimeZoneName();
    record_context.date = platform.clock.SystemDate();
  }

  const Result<std::string> settings_host_path = platform_files.HostPathOf(command.typed_path);
  QX_TRY(log.RunStarted(command.typed_path, settings_host_path.ok() ? settings_host_path.value() : ""));

  // Everything the run changes is kept aside and committed at its end, where
  // the file system can; otherwise it writes as it goes.
  CommitSteps* const steps = platform_files.commit_steps();
  std::optional<StagingFileSystem> staging;
  if (steps != nullptr) {
    staging.emplace(platform_files, staged);
    QX_ASSIGN_OR_RETURN(const SettingsRecord found_settings, ReadSettingsRecord(*staging, command.settings_path));
    QX_TRY(RecoverEarlierRuns(*staging, *steps, command, found_settings, log));
  }
  FileSystem& files = staging ? static_cast<FileSystem&>(*staging) : platform_files;

  QX_ASSIGN_OR_RETURN(const SettingsRecord settings, ReadSettingsRecord(files, command.settings_path));
  QX_ASSIGN_OR_RETURN(const HostConfig host, ReadHostConfig(files, settings.home_dir));

  QX_TRY(DrawTitleBox(console, command.shown_name));
  QX_TRY(DrawReportLabels(console, settings.report_flags));
  if (settings.on(kDirVideo)) QX_TRY(SetMarker(console, kMarkerDirVideo, kDoneMark));

  // One set of workers for every report, sized here once.
  const WorkTuning tuning = platform.work ? *platform.work : DefaultWorkTuning();
  std::optional<TaskPool> pool;
  if (tuning.workers > 0) pool.emplace(tuning.workers);
  ReportServices services{files, console, platform.clock, log,
                          pool ? Workers(*pool, tuning) : Workers(tuning), record ? &*record : nullptr};

  if (settings.on(kTopUpDn) || settings.on(kTopCall)) {
    log.SectionStarted(ReportTitle(settings, {kTopUpDn, kTopCall}));
    QX_TRY(MarkReports(console, settings, {kTopUpDn, kTopCall}, kBusyMark));
    QX_TRY(OpenScanWindow(console));
    QX_TRY(RunUserRankings(services, {
                                         .places = kRankingPlaces,
                                         .extension_count = host.extension_count,
                                         .transfers_path = settings.transfers_path,
                                         .callers_path = settings.callers_path,
                                         .user_file_path = host.users_dir + std::string(kUserFileName),
                                         .excluded_users = settings.excluded_users,
                                         .top_up_dn = settings.on(kTopUpDn),
                                         .top_call = settings.on(kTopCall),
                                     }));
    QX_TRY(MarkReports(console, settings, {kTopUpDn, kTopCall}, kDoneMark));
    QX_TRY(log.SectionEnded());
  }

  if (settings.on(kActLog) || settings.on(kWhoYest)) {
    log.SectionStarted(ReportTitle(settings, {kActLog, kCombLog, kWhoYest}));
    QX_TRY(MarkReports(console, settings, {kActLog, kCombLog, kWhoYest}, kBusyMark));
    QX_TRY(OpenScanWindow(console));
    QX_TRY(RunActivityLogs(services, {
                                         .settings_path = command.settings_path,
                                         .home_dir = settings.home_dir,
                                         .bulletin_prefix = settings.activity_dir + settings.activity_prefix,
                                         .who_called_path = settings.who_called_path,
                                         .act_log = settings.on(kActLog),
                                         .comb_log = settings.on(kCombLog),
                                         .who_yest = settings.on(kWhoYest),
                                         .node_switches = settings.node_switches,
                                     }));
    QX_TRY(MarkReports(console, settings, {kActLog, kCombLog, kWhoYest}, kDoneMark));
    QX_TRY(log.SectionEnded());
  }

  if (settings.on(kFileList)) {
    log.SectionStarted(ReportTitle(settings, {kFileList, kTopFiles}));
    QX_TRY(MarkReports(console, settings, {kFileList, kTopFiles}, kBusyMark));
    QX_TRY(OpenScanWindow(console));
    QX_TRY(RunFileCatalogue(services, {
                                          .home_dir = settings.home_dir,
                                          .files_path = host.files_dir + std::string(kFileRecordsFileName),
                                          .list_path = settings.list_path,
                                          .top_path = settings.top_path,
                                          .top_files = settings.on(kTopFiles),
                                          .area_switches = settings.area_switches,
                                          .system_name = host.system_name,
                                          .sysop_name = host.sysop_first_name + " " + host.sysop_last_name,
                                      }));
    QX_TRY(MarkReports(console, settings, {kFileList, kTopFiles}, kDoneMark));
    QX_TRY(log.SectionEnded());
  }

  if (record) {
    record_context.bbs = host.system_name;
    record_context.reports = RecordedReports(settings);
    QX_TRY(WriteRunHistory(files, command, record_context, *record, log));
  }

  // Every bulletin has been flushed and is waiting under its temporary name:
  // the run's changes take their place together.
  if (platform.held != nullptr) QX_TRY(platform.held->WaitForAll());
  if (steps != nullptr) {
    if (command.dry_run) {
      staged.Discard(*steps);
    } else {
      QX_TRY(staged.Commit(*steps, JournalPathFor(staging->CommitNameOf(command.settings_path))));
    }
  }
  QX_TRY(ShowClosingScreen(console));
  return log.RunEnded();
}

// The one line of the run-time error exit; the settings file named as typed.
std::string ErrorLine(DosError error, const CommandLine& command) {
  if (error.path == command.settings_path) error.path = command.typed_path;
  if (error.code == kSharingViolation && error.operation == kLockingOperation) {
    return "another quorix run is using " + Cp437ToUtf8(error.path);
  }
  return error.Describe();
}

}  // namespace

namespace {

constexpr std::string_view kKnownOptions[] = {"--dry-run", "--history", "--version", "--help"};

// The option meant by a mistyped one ("-v", "--verison"), or nothing.
std::string_view NearestOption(std::string_view typed) {
  if (typed.size() == 2 && typed[0] == '-') {
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(typed[1])));
    for (std::string_view option : kKnownOptions) {
      if (option[2] == letter) return option;
    }
    return {};
  }
  const std::string lower = AsciiLower(typed);
  std::string_view nearest;
  std::size_t best = 3;  // at most two edits away
  for (std::string_view option : kKnownOptions) {
    const std::size_t distance = EditDistance(lower, option);
    if (distance < best) {
      best = distance;
      nearest = option;
    }
  }
  return nearest;
}

std::string Joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

bool IsOption(std::string_view argument) {
  return std::find(std::begin(kKnownOptions), std::end(kKnownOptions), argument) != std::end(kKnownOptions) ||
         argument == "-V";
}

std::string UnknownOptionReason(const std::string& typed) {
  std::string reason = "unknown option " + typed;
  const std::string_view nearest = NearestOption(typed);
  if (!nearest.empty()) return reason + " (did you mean " + std::string(nearest) + "?)";
  return reason + " (the options: --dry-run, --history DIR, --version, --help)";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& given) {
  CommandLine command;
  // The options come before the settings file.
  std::vector<std::string> arguments = given;
  while (!arguments.empty()) {
    if (arguments.front() == "--dry-run") {
      command.dry_run = true;
      arguments.erase(arguments.begin());
    } else if (arguments.front() == "--history" && arguments.size() >= 2) {
      command.history_dir = arguments[1];
      arguments.erase(arguments.begin(), arguments.begin() + 2);
    } else if (arguments.front() == "--version" || arguments.front() == "-V") {
      command.version = true;
      return command;
    } else if (arguments.front() == "--help") {
      command.usage = true;
      command.help = true;
      return command;
    } else {
      break;
    }
  }
  command.settings_path = std::string(kDefaultSettingsPath);
  command.typed_path = command.settings_path;
  if (!arguments.empty()) {
    const std::string& typed = arguments[0];
    command.typed_path = CutTo(typed, kPathCapacity);
    command.settings_path = AsciiUpper(command.typed_path);
    if (typed == "/?") {
      command.usage = true;  // the DOS way of asking for the usage
    } else if (typed == "--history") {
      command.usage = true;
      command.usage_reason = "--history needs a folder: --history DIR";
    } else if (arguments.size() > 1) {
      command.usage = true;
      const bool option_after = std::any_of(arguments.begin() + 1, arguments.end(), IsOption);
      command.usage_reason = option_after ? "the options come before the settings file: quorix " + arguments[1] +
                                                " " + typed
                                          : "one settings file at most, not " + std::to_string(arguments.size()) +
                                                " arguments:" + Joined(arguments);
    } else if (command.settings_path.find("CFG") == std::string::npos) {
      command.usage = true;
      if (typed.size() > 1 && typed[0] == '-' && AsciiUpper(typed).find("CFG") == std::string::npos) {
        command.usage_reason = UnknownOptionReason(typed);
      } else if (AsciiUpper(typed).find("CFG") != std::string::npos) {
        command.usage_reason = "the settings file's path is longer than the " + std::to_string(kPathCapacity) +
                               " characters quorix takes";
      } else {
        command.usage_reason = "the settings file's name must contain CFG (as QUORIXNT.CFG does): " + typed;
      }
    }
  }
  const DosPathParts parts = SplitDosPath(command.settings_path);
  command.shown_name = parts.name + parts.extension;
  return command;
}

std::string VersionText() {
  return "quorix " + std::string(kVersion) + "\nbuild: " + QUORIX_BUILD_DESCRIPTION + "\n";
}

int RunQuorix(const std::vector<std::string>& arguments, Platform& platform) {
  // The run reads its files read-only, letting the BBS nodes keep them open.
  platform.files.set_record_open_mode(open_mode::kReadOnlyDenyNone);

  const CommandLine command = ParseCommandLine(arguments);
  if (command.version) {
    std::fputs(VersionText().c_str(), stdout);
    return std::fflush(stdout) == 0 ? static_cast<int>(kExitNormal) : static_cast<int>(kScreenWriteFailed);
  }
  RunLog silent_log(platform.clock, RunLogStreams{});
  RunLog& log = platform.log != nullptr ? *platform.log : silent_log;
  if (command.dry_run) log.set_dry_run();
  bool usage_shown = false;
  StagedChanges staged;
  Status status = Status::Ok();
  try {
    status = Run(command, platform, log, staged, usage_shown);
  } catch (const std::bad_alloc&) {
    // Out of memory is a run that fails like any other: nothing committed.
    status = MakeDosError(kHeapAllocationFailed, "", "");
  }
  // What is still held is done now; a failure among it came first.
  if (platform.held != nullptr) {
    if (Status held = platform.held->EndRun(); !held.ok()) status = std::move(held);
  }
  // A run that did not commit leaves the files as they were.
  if (CommitSteps* steps = platform.files.commit_steps()) staged.Discard(*steps);
  if (!status.ok()) {
    (void)platform.console.Abandon();
    log.ReleaseWarnings();
    std::fprintf(platform.errors, "quorix: %s\n", ErrorLine(status.error(), command).c_str());
    std::fflush(platform.errors);
    return status.error().code;
  }
  log.ReleaseWarnings();
  return usage_shown && !command.help ? kExitUsage : kExitNormal;
}

}  // namespace quorix
