// The steps of a run's commit on Windows (files/staged_changes.h). Names are
// the system's paths in UTF-8; a rename written through lasts once it
// returns, so there is no folder to sync.
#pragma once

#include <string>

#include "files/staged_changes.h"

namespace quorix {

std::string Utf8OfWide(const std::wstring& wide);
std::wstring WideOfUtf8(const std::string& text);

class Win32CommitSteps final : public CommitSteps {
 public:
  Result<std::optional<std::string>> ReadWhole(const std::string& path) override;
  Status WriteDurably(const std::string& path, std::string_view bytes) override;
  Status WriteRecords(const std::string& path, std::span<const RecordBytes> records) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status SyncFolderOf(const std::string&) override { return Status::Ok(); }
  Status Remove(const std::string& path) override;
  Result<std::vector<std::string>> TemporaryFilesBeside(const std::string& path) override;
};

}  // namespace quorix
