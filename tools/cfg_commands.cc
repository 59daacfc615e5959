/*
 * Carries out the settings file commands as functions that return a status or text and print
 * nothing. The two writers build the whole new file in memory, check its directory fields and only
 * then put it in place atomically; the two readers fetch the bytes and hand them to a formatter.
 * An existing settings file is locked against runs before it is read or replaced.
 */
#include "tools/cfg_commands.h"

#include <filesystem>
#include <iostream>
#include <iterator>

#include "settings/settings_record.h"
#include "tools/node_history.h"
#include "tools/settings_checks.h"
#include "tools/settings_fields.h"
#include "tools/settings_text.h"

namespace quorix::tools {

namespace {

Result<std::string> ReadText(const std::string& path) {
  if (path == "-") {
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    // Only a failed stream is an error; empty input goes on to the TOML parser as empty text.
    if (std::cin.bad()) return MakeDosError(kReadBeyondEnd, "reading", "standard input");
    return text;
  }
  QX_ASSIGN_OR_RETURN(const std::vector<std::byte> bytes, ReadRegularFile(path, kTomlLimit));
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Read under a shared lock, so not while a run is writing its node records.
Result<std::vector<std::byte>> ReadSettingsToShow(const std::string& path) {
  // The lock is dropped on return, once the bytes are in memory, so the formatting that follows
  // does not hold up a run.
  QX_ASSIGN_OR_RETURN(const std::unique_ptr<FileLock> run_lock, LockAgainstRuns(path, LockMode::kShared));
  return ReadRegularFile(path, kSettingsFileLimit);
}

}  // namespace

// The content is built and checked before the target is touched, so a faulty description leaves an
// existing file as it was, even when forced.
Status NewSettingsFile(const std::string& path, const std::optional<std::string>& toml_path, bool force,
                       std::vector<std::string>& warnings, const RenameStep& rename,
                       const std::string& run_directory) {
  std::vector<std::byte> file;
  if (toml_path) {
    QX_ASSIGN_OR_RETURN(const std::string text, ReadText(*toml_path));
    QX_ASSIGN_OR_RETURN(file, SettingsFromToml(text, *toml_path == "-" ? "standard input" : *toml_path));
  } else {
    QX_ASSIGN_OR_RETURN(file, SettingsFromToml(TemplateToml(), "the template"));
  }
  QX_TRY(CheckDirectoryFields(file));
  // Replacing a settings file that a run is using would lose the run's node records.
  std::unique_ptr<FileLock> run_lock;
  // Without force no lock is needed: the write is told to refuse an existing file, so it replaces
  // nothing.
  if (force && std::filesystem::is_regular_file(path)) {
    QX_ASSIGN_OR_RETURN(run_lock, LockAgainstRuns(path));
  }
  QX_TRY(WriteFileAtomically(path, file, force ? Replace::kAllow : Replace::kRefuse, rename));
  // Comes after the write, so a command that failed adds no warnings.
  for (std::string& warning : MissingFolderWarnings(file, run_directory)) warnings.push_back(std::move(warning));
  return Status::Ok();
}

Result<std::string> ShowSettingsFile(const std::string& path) {
  QX_ASSIGN_OR_RETURN(const std::vector<std::byte> file, ReadSettingsToShow(path));
  return SettingsToToml(file, path);
}

Status SetSettingsFields(const std::string& path, const std::vector<std::string>& assignments,
                         std::vector<std::string>& warnings, const RenameStep& rename,
                       const std::string& run_directory) {
  // Held from the read to the rename: a run would write its node records into
  // the file this replaces, and they would be lost.
  QX_ASSIGN_OR_RETURN(const std::unique_ptr<FileLock> run_lock, LockAgainstRuns(path));
  QX_ASSIGN_OR_RETURN(const std::vector<std::byte> file, ReadRegularFile(path, kSettingsFileLimit));
  // Checked before the assignments are applied, so a truncated file is refused rather than changed
  // in part.
  if (file.size() < kSettingsRecordSize) {
    return MakeDosError(kReadBeyondEnd, "reading", path,
                        "the file has " + std::to_string(file.size()) + " bytes, fewer than a settings record");
  }
  QX_ASSIGN_OR_RETURN(const std::vector<std::byte> changed, ApplyAssignments(file, assignments));
  // Assigning the values already there leaves the file unwritten and gives no folder warnings.
  if (changed == file) return Status::Ok();
  QX_TRY(CheckDirectoryFields(changed, file));
  QX_TRY(WriteFileAtomically(path, changed, Replace::kAllow, rename));
  for (std::string& warning : MissingFolderWarnings(changed, run_directory, file)) warnings.push_back(std::move(warning));
  return Status::Ok();
}

// The formatters check the node numbers, so an unreadable file is reported before a number out of
// range.
Result<std::string> ShowNodeStats(const std::string& path, const std::vector<int>& nodes, StatsFormat format) {
  QX_ASSIGN_OR_RETURN(const std::vector<std::byte> file, ReadSettingsToShow(path));
  return format == StatsFormat::kJson ? NodeHistoryJson(file, nodes) : DescribeNodeHistory(file, nodes);
}

}  // namespace quorix::tools
