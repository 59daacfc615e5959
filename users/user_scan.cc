#include "users/user_scan.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "work/large_buffers.h"
#include "files/buffered_reader.h"
#include "records/byte_reader.h"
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
constexpr std::size_t kKbUploadedOffset = FieldNamed(kUserRecordLayout, "KbUploaded").offset;
constexpr std::size_t kKbDownloadedOffset = FieldNamed(kUserRecordLayout, "KbDownloaded").offset;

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

// Draws the counted users' names in the scan window: each user's two lines,
// or, where no back end sees the window's writes, only the last user's before
// the next read of the file and at the end (Flush), once a user has been
// drawn. Why that leaves the window as drawing every user would:
//
// In the two-line scan window, with the cursor at the start of the blank
// bottom line (where every user leaves it), a user's lines leave the window a
// function of the name alone. The first line is written on the bottom line
// and its line break scrolls, so the top line is replaced before anything is
// written to it (the cursor only ever moves down or along a line); all else
// is written on lines that were blank. The second line ends with the cursor at
// the start of the bottom line, which is then blanked.
class ScanWindowNames {
 public:
  explicit ScanWindowNames(Console& console) : console_(console), last_only_(!console.BackEndSeesWindowWrites()) {}

  Status Add(std::string_view name) {
    if (last_only_ && drawn_) {
      held_.assign(name);
      holding_ = true;
      return Status::Ok();
    }
    drawn_ = true;
    return Draw(name);
  }

  Status Flush() {
    if (!holding_) return Status::Ok();
    holding_ = false;
    return Draw(held_);
  }

 private:
  Status Draw(std::string_view name) {
    QX_TRY(console_.WriteLine(name));
    QX_TRY(console_.GotoXY(10, 1));
    QX_TRY(console_.WriteLine(name));
    return console_.ClearToEndOfLine();
  }

  Console& console_;
  const bool last_only_;
  bool drawn_ = false;    // a user has been drawn
  bool holding_ = false;  // `held_` is the last user, not drawn yet
  std::string held_;
};

// Bytes read at a time: blocks of 256 KiB stay in the processor's cache
// between the copy out of the file and the reading of the records in place.
std::size_t ReadBytes(std::size_t block_bytes) { return std::max<std::size_t>(256 << 10, block_bytes); }

// Reads per stretch of the file a worker takes: about 4 MiB.
constexpr std::size_t kReadsPerStretch = 16;

// One stretch of the user file, read and parsed on a worker: a few of the
// reads that the scan in turn makes, each from the first block it has not
// taken up. Each read takes up the whole blocks in it, and at the end of the
// file the rest, so that the users come out as the scan in turn shows them
// and a read that fails does so before the same user. A stretch of several
// reads keeps the hand-overs between threads few.
struct UserStretch : TaskPool::Job {
  // A counted user: the name, and what its RankEntry is made of when the
  // user may enter a Ranking (most do not).
  struct Shown {
    std::uint32_t name_offset;  // in `names`
    std::uint8_t name_length;
    std::array<std::uint16_t, counter::kCount> counters;
    std::int32_t kb_uploaded;
    std::int32_t kb_downloaded;
  };

  void Run() override {
    // The bytes read are done with when the stretch is: each worker keeps
    // one buffer for all its stretches, first touched once.
    thread_local std::vector<std::byte> bytes;
    if (bytes.capacity() < length) {
      bytes.reserve(length);
      AdviseHugePages(bytes.data(), bytes.capacity());
    }
    bytes.resize(length);
    shown.clear();
    names.clear();
    shown.reserve(reads * (step / block_bytes));
    cut_short_bytes = 0;
    for (std::size_t read = 0; read < reads && !at_end; ++read) {
      const Result<std::size_t> got = file->ReadAt(offset + read * step, bytes);
      if (!got.ok()) {
        read_error = got.error();
        return;
      }
      TakeUp(bytes, got.value());
    }
  }

  // The blocks of one read of `size` bytes.
  void TakeUp(std::span<const std::byte> bytes, std::size_t size) {
    at_end = size < length;  // a read gives fewer bytes only at the end of the file
    for (std::size_t at = 0; at < size;) {
      const std::size_t block = std::min(block_bytes, size - at);
      if (block < block_bytes && !at_end) break;  // read again with the next read
      if (block < kUserRecordSize) {
        cut_short_bytes = block;
        break;
      }
      const ByteReader fields(bytes.subspan(at, kUserRecordSize));
      const std::string_view name = UserRecordName(fields);
      at += block;
      if (PassedOver(name, *excluded, kUserRecordSize)) continue;
      Shown& user = shown.emplace_back();
      user.name_offset = static_cast<std::uint32_t>(names.size());
      user.name_length = static_cast<std::uint8_t>(name.size());
      user.counters[counter::kTimesCalled] = fields.U16(kTimesCalledOffset);
      user.counters[counter::kMessagesWritten] = fields.U16(kMessagesWrittenOffset);
      user.counters[counter::kUploads] = fields.U16(kUploadsOffset);
      user.counters[counter::kDownloads] = fields.U16(kDownloadsOffset);
      user.kb_uploaded = fields.S32(kKbUploadedOffset);
      user.kb_downloaded = fields.S32(kKbDownloadedOffset);
      names.append(name);
    }
  }

  File* file = nullptr;
  const ExcludedNames* excluded = nullptr;
  std::uint64_t offset = 0;  // of the first read
  std::size_t length = 0;    // bytes each read asks for
  std::uint64_t step = 0;    // from one read to the next: the whole blocks of one
  std::size_t reads = 0;
  std::size_t block_bytes = 0;

  std::optional<DosError> read_error;
  bool at_end = false;
  std::vector<Shown> shown;
  std::string names;
  std::size_t cut_short_bytes = 0;
};

// The stretches given out and not yet taken up: waited for when the scan
// ends early, since their jobs use the file.
class PendingStretches {
 public:
  explicit PendingStretches(TaskPool& pool) : pool_(pool) {}
  ~PendingStretches() {
    // The scan already ended; what the stretches met no longer matters.
    for (const auto& stretch : stretches) pool_.WaitAndDrop(*stretch);
  }
  PendingStretches(const PendingStretches&) = delete;
  PendingStretches& operator=(const PendingStretches&) = delete;

  std::deque<std::shared_ptr<UserStretch>> stretches;

 private:
  TaskPool& pool_;
};

Status ScanSharedOut(File& user_file, Console& console, int places, std::size_t block_bytes,
                     const ExcludedNames& excluded, UserRankings& rankings, TaskPool& pool) {
  const std::size_t read_bytes = ReadBytes(block_bytes);
  // Each stretch starts where the one before stopped taking up blocks.
  const std::uint64_t step = read_bytes / block_bytes * block_bytes;
  const std::size_t window = 2 * pool.size();
  PendingStretches ahead(pool);
  std::deque<std::shared_ptr<UserStretch>>& pending = ahead.stretches;
  struct Buffers {
    std::vector<UserStretch::Shown> shown;
    std::string names;
  };
  std::vector<Buffers> spare;
  std::uint64_t next_offset = 0;
  ScanWindowNames names(console);
  for (;;) {
    while (pending.size() < window) {
      // A job runs once; the buffers of the stretches taken up are used again.
      auto stretch = std::make_shared<UserStretch>();
      if (!spare.empty()) {
        stretch->shown = std::move(spare.back().shown);
        stretch->names = std::move(spare.back().names);
        spare.pop_back();
      }
      stretch->file = &user_file;
      stretch->excluded = &excluded;
      stretch->offset = next_offset;
      stretch->length = read_bytes;
      stretch->step = step;
      stretch->reads = kReadsPerStretch;
      stretch->block_bytes = block_bytes;
      next_offset += step * kReadsPerStretch;
      pool.Submit(stretch);
      pending.push_back(std::move(stretch));
    }
    std::shared_ptr<UserStretch> stretch = std::move(pending.front());
    pending.pop_front();
    pool.Wait(*stretch);
    // The users before a failed read first, as the scan in turn has them.
    for (const UserStretch::Shown& user : stretch->shown) {
      ++rankings.users_ranked;
      const std::string_view name(stretch->names.data() + user.name_offset, user.name_length);
      QX_TRY(names.Add(name));
      if (user.counters[counter::kTimesCalled] > rankings.callers.threshold ||
          user.counters[counter::kUploads] > rankings.uploaders.threshold ||
          user.counters[counter::kDownloads] > rankings.downloaders.threshold ||
          user.counters[counter::kMessagesWritten] > rankings.writers.threshold) {
        RankEntry entry;
        entry.name = FixedString<kRankNameCapacity>::Truncated(name);
        entry.counters = user.counters;
        entry.kb_uploaded = user.kb_uploaded;
        entry.kb_downloaded = user.kb_downloaded;
        OfferToRankings(entry, places, rankings);
      }
    }
    // What the scan in turn has drawn before its next read.
    QX_TRY(names.Flush());
    if (stretch->read_error) return *stretch->read_error;
    if (stretch->cut_short_bytes > 0) rankings.cut_short_record_bytes = stretch->cut_short_bytes;
    if (stretch->at_end) return Status::Ok();
    spare.push_back(Buffers{std::move(stretch->shown), std::move(stretch->names)});
  }
}

}  // namespace

Status ScanUserFile(File& user_file, Console& console, int places, std::uint16_t extension_count,
                    const ExcludedNames& excluded, UserRankings& rankings, TaskPool* pool) {
  const std::size_t block_bytes = kUserRecordSize + kUserExtensionItemSize * extension_count;
  if (pool != nullptr && pool->size() > 0 && user_file.ReadsAtOffsets()) {
    return ScanSharedOut(user_file, console, places, block_bytes, excluded, rankings, *pool);
  }
  BufferedReader reader(user_file, ReadBytes(block_bytes));
  ScanWindowNames names(console);
  for (;;) {
    // Short reads are the end of the file, not errors: a cut-short record is
    // passed over and missing extension items are simply not there. The
    // buffer is refilled exactly when it holds less than a block.
    std::span<const std::byte> block = reader.Buffered();
    if (block.size() < block_bytes) {
      QX_TRY(names.Flush());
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
    QX_TRY(names.Add(name));
    // Most users enter no Ranking: the whole entry is made only for one that may.
    if (MayEnterARanking(fields, rankings)) OfferToRankings(MakeRankEntry(fields), places, rankings);
  }
  return names.Flush();
}

}  // namespace quorix
