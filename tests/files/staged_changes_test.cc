// The staged record writes as the run reads them back, and the journal's
// commit of them: later writes win, gaps read as zeros, and what the commit
// writes is what the reads showed.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "files/staged_changes.h"

namespace quorix {
namespace {

std::span<const std::byte> Bytes(const std::string& text) { return std::as_bytes(std::span(text.data(), text.size())); }

// Commit steps over files held in a map, for the record writes.
class MapSteps final : public CommitSteps {
 public:
  std::map<std::string, std::string> files;

  Result<std::optional<std::string>> ReadWhole(const std::string& path) override {
    const auto found = files.find(path);
    if (found == files.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }
  Status WriteDurably(const std::string& path, std::string_view bytes) override {
    files[path] = std::string(bytes);
    return Status::Ok();
  }
  Status WriteRecords(const std::string& path, std::span<const RecordBytes> records) override {
    std::string& file = files[path];
    for (const RecordBytes& record : records) {
      if (file.size() < record.offset + record.bytes.size()) file.resize(record.offset + record.bytes.size(), '\0');
      file.replace(record.offset, record.bytes.size(), record.bytes);
    }
    return Status::Ok();
  }
  Status Rename(const std::string&, const std::string&) override { return Status::Ok(); }
  Status SyncFolderOf(const std::string&) override { return Status::Ok(); }
  Status Remove(const std::string& path) override {
    files.erase(path);
    return Status::Ok();
  }
  Result<std::vector<std::string>> TemporaryFilesBeside(const std::string&) override {
    return std::vector<std::string>();
  }
};

TEST(StagedChanges, ReadsShowTheStagedWritesAndTheCommitWritesTheSame) {
  StagedChanges staged;
  const std::string file = "abcdefghij";  // 10 bytes on the disk
  staged.AddRecordWrite("F", 2, Bytes("XYZ"));
  staged.AddRecordWrite("F", 3, Bytes("q"));    // a later write over an earlier one wins
  staged.AddRecordWrite("F", 5, Bytes("123"));  // right after the first: one write at the commit
  staged.AddRecordWrite("F", 14, Bytes("END")); // beyond the end: the gap reads as zeros
  staged.AddRecordWrite("G", 0, Bytes("other file"));
  EXPECT_EQ(staged.SizeWith("F", file.size()), 17u);
  EXPECT_EQ(staged.SizeWith("H", file.size()), 10u);

  const std::string expected = std::string("abXqZ123ij") + std::string(4, '\0') + "END";
  const struct {
    std::uint64_t offset;
    std::size_t length;
  } reads[] = {{0, 17}, {0, 32}, {3, 4}, {9, 3}, {12, 5}, {16, 10}};
  for (const auto& read : reads) {
    SCOPED_TRACE(std::to_string(read.offset) + "+" + std::to_string(read.length));
    std::string buffer(read.length, '#');
    const std::size_t from_file =
        read.offset >= file.size() ? 0 : std::min<std::size_t>(read.length, file.size() - read.offset);
    if (from_file > 0) buffer.replace(0, from_file, file.substr(read.offset, from_file));
    const std::size_t got =
        staged.Overlay("F", read.offset, std::as_writable_bytes(std::span(buffer.data(), buffer.size())), from_file);
    EXPECT_EQ(buffer.substr(0, got), expected.substr(read.offset, read.length));
  }

  MapSteps steps;
  steps.files["F"] = file;
  steps.files["G"] = "";
  ASSERT_TRUE(staged.Commit(steps, "F.journal").ok());
  EXPECT_EQ(steps.files["F"], expected);
  EXPECT_EQ(steps.files["G"], "other file");
  EXPECT_EQ(steps.files.count("F.journal"), 0u);
}

TEST(StagedChanges, OnlyAWholeJournalDecodes) {
  const std::string journal = EncodeJournal({{".quorix-a", "OUT/A.BBS"}, {".quorix-b", "OUT/B.BBS"}},
                                            {{"Q.CFG", (std::uint64_t{1} << 33) + 5, "record"}});
  const std::optional<Journal> decoded = DecodeJournal(journal);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->replacements.size(), 2u);
  EXPECT_EQ(decoded->replacements[1].target, "OUT/B.BBS");
  ASSERT_EQ(decoded->record_writes.size(), 1u);
  EXPECT_EQ(decoded->record_writes[0].offset, (std::uint64_t{1} << 33) + 5);
  EXPECT_EQ(decoded->record_writes[0].bytes, "record");
  for (std::size_t length = 0; length < journal.size(); ++length) {
    EXPECT_FALSE(DecodeJournal(journal.substr(0, length)).has_value()) << length;
  }
  EXPECT_FALSE(DecodeJournal(journal + "x").has_value());
  std::string huge_count = journal;
  huge_count[17] = '\xff';  // a count no journal of this size can hold
  huge_count[20] = '\x7f';
  EXPECT_FALSE(DecodeJournal(huge_count).has_value());
}

}  // namespace
}  // namespace quorix
