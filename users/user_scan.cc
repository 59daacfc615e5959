#include "users/user_scan.h"

#include <algorithm>
#include <span>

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

constexpr std::size_t kTimesCalledOffset = FieldNamed(kUserRecordLayout, "TimesCalled").offset;
constexpr std::size_t kUploadsOffset = FieldNamed(kUserRecordLayout, "Uploads").offset;
constexpr std::size_t kDownloadsOffset = FieldNamed(kUserRecordLayout, "Downloads").offset;
constexpr std::size_t kMessagesWrittenOffset = FieldNamed(kUserRecordLayout, "MessagesWritten").offset;

bool MayEnterARanking(const ByteReader& fields, const UserRankings& rankings) {
  return fields.U16(kTimesCalledOffset) > rankings.callers.threshold ||
         fields.U16(kUploadsOffset) > rankings.uploaders.threshold ||
         fields.U16(kDownloadsOffset) > rankings.downloaders.threshold ||
         fields.U16(kMessagesWrittenOffset) > rankings.writers.threshold;
}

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
  const std::size_t block_bytes = kUserRecordSize + kUserExtensionItemSize * extension_count;
  // Blocks of 256 KiB stay in the processor's cache between the copy out of
  // the file and the reading of the records in place.
  BufferedReader reader(user_file, std::max<std::size_t>(256 << 10, block_bytes));
  for (;;) {
    // Short reads are the end of the file, not errors: a cut-short record is
    // passed over and missing extension items are simply not there. The
    // buffer is refilled exactly when it holds less than a block.
    std::span<const std::byte> block = reader.Buffered();
    if (block.size() < block_bytes) {
      QX_ASSIGN_OR_RETURN(block, reader.Ahead(block_bytes));
      if (block.empty()) break;
    }
    block = block.first(std::min(block.size(), block_bytes));
    reader.Consume(block.size());
    if (block.size() < kUserRecordSize) {
      // The last block, its record cut short: never shown nor counted.
      rankings.cut_short_record_bytes = block.size();
      continue;
    }
    // The fields are read in place in the block, each checked against the record.
    const ByteReader fields(block.first(kUserRecordSize));
    const std::string_view name = UserRecordName(fields);
    if (PassedOver(name, excluded, kUserRecordSize)) continue;
    ++rankings.users_ranked;
    QX_TRY(console.WriteLine(name));
    // Most users enter no Ranking: the whole entry is made only for one that may.
    if (MayEnterARanking(fields, rankings)) OfferToRankings(MakeRankEntry(fields), places, rankings);
    QX_TRY(console.GotoXY(10, 1));
    QX_TRY(console.WriteLine(name));
    QX_TRY(console.ClearToEndOfLine());
  }
  return Status::Ok();
}

}  // namespace quorix
