#include "users/user_scan.h"

#include "common/buffered_reader.h"
#include "common/byte_reader.h"
#include "users/user_record.h"

namespace quorix {

ExcludedNames::ExcludedNames(const ExcludedUsersBlock& block) {
  for (const std::string& name : block) {
    if (name.empty()) break;
    names_[count_++] = FixedString<kExcludedUserCapacity>::Truncated(name);
  }
}

bool ExcludedNames::Contains(std::string_view name) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (names_[i].view() == name) return true;
  }
  return false;
}

bool PassedOver(std::string_view name, const ExcludedNames& excluded, std::size_t record_bytes) {
  if (name.empty()) return true;
  if (excluded.Contains(name)) return true;
  const auto first = static_cast<unsigned char>(name.front());
  if (first >= 'a' && first <= 'z') return true;
  return record_bytes < kUserRecordSize;
}

namespace {

void OfferToRankings(const RankEntry& entry, int places, UserRankings& rankings) {
  if (entry.times_called() > rankings.callers.threshold) {
    InsertRanked(entry, places, rankings.callers, counter::kTimesCalled);
  }
  if (entry.uploads() > rankings.uploaders.threshold) {
    InsertRanked(entry, places, rankings.uploaders, counter::kUploads);
  }
  if (entry.downloads() > rankings.downloaders.threshold) {
    InsertRanked(entry, places, rankings.downloaders, counter::kDownloads);
  }
  if (entry.messages_written() > rankings.writers.threshold) {
    InsertRanked(entry, places, rankings.writers, counter::kMessagesWritten);
  }
}

}  // namespace

Status ScanUserFile(File& user_file, Console& console, int places, std::uint16_t extension_count,
                    const ExcludedNames& excluded, UserRankings& rankings) {
  BufferedReader reader(user_file);
  std::array<std::byte, kUserRecordSize> record{};
  const std::size_t extension_bytes = kUserExtensionItemSize * extension_count;
  for (;;) {
    // Short reads are the end of the file, not errors: a cut-short record is
    // passed over and missing extension items are simply not there.
    QX_ASSIGN_OR_RETURN(const std::size_t record_bytes, reader.Read(record));
    if (record_bytes == 0) break;
    QX_ASSIGN_OR_RETURN(const std::size_t skipped, reader.Skip(extension_bytes));
    (void)skipped;

    const ByteReader fields(record.data(), record_bytes);
    const std::string_view name = UserRecordName(fields);
    if (record_bytes < kUserRecordSize) rankings.cut_short_record_bytes = record_bytes;
    if (PassedOver(name, excluded, record_bytes)) continue;

    ++rankings.users_ranked;
    QX_TRY(console.WriteLine(name));
    OfferToRankings(MakeRankEntry(fields), places, rankings);
    QX_TRY(console.GotoXY(10, 1));
    QX_TRY(console.WriteLine(name));
    QX_TRY(console.ClearToEndOfLine());
  }
  return Status::Ok();
}

}  // namespace quorix
