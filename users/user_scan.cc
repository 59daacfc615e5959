#include "users/user_scan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "records/byte_reader.h"
#include "users/user_record.h"
#include "work/block_bytes.h"
#include "work/in_order_pass.h"
#include "work/scratch_pool.h"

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

// Draws the counted users' names in the scan window: each user's two lines,
// or, where no back end sees the window's writes, only the last user's at
// each Flush (once per stretch of reads of the file), once a user has been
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

// Reads per stretch of the file: about 4 MiB, a block of the pass. A
// stretch of several reads keeps the hand-overs between threads few; the
// scan window shows the names drawn so far once per stretch.
constexpr std::size_t kReadsPerStretch = 16;

// A user shown and counted: the name, and the counts its RankEntry is made
// of when the user may enter a Ranking (most do not).
struct CountedUser {
  std::uint32_t name_offset;  // in UserStretch::names
  std::uint8_t name_length;
  std::array<std::uint16_t, counter::kCount> counters;
  std::int32_t kb_uploaded;
  std::int32_t kb_downloaded;

  bool MayEnterARanking(const UserRankings& rankings) const {
    return counters[counter::kTimesCalled] > rankings.callers.threshold ||
           counters[counter::kUploads] > rankings.uploaders.threshold ||
           counters[counter::kDownloads] > rankings.downloaders.threshold ||
           counters[counter::kMessagesWritten] > rankings.writers.threshold;
  }
};

// A few consecutive reads of the user file and the users they take up. A
// read takes up the whole blocks in it and, at the end of the file, the
// rest; a block a read holds only in part is read again by the next read.
// Each read is taken up as soon as it is made, while its bytes are still in
// the processor's cache, so a stretch keeps no bytes, only its users.
struct UserStretch {
  bool at_end = false;                 // the stretch's last read is the last of the file
  std::optional<DosError> read_error;  // of the read after the users taken up

  std::vector<CountedUser> users;
  std::string names;  // the users' names, one after another
  std::size_t cut_short_bytes = 0;

  std::string_view Name(const CountedUser& user) const {
    return std::string_view(names).substr(user.name_offset, user.name_length);
  }

  RankEntry MakeRankEntry(const CountedUser& user) const {
    RankEntry entry;
    entry.name = FixedString<kRankNameCapacity>::Truncated(Name(user));
    entry.counters = user.counters;
    entry.kb_uploaded = user.kb_uploaded;
    entry.kb_downloaded = user.kb_downloaded;
    return entry;
  }

  // Empties the stretch for its next reads; the ring's stretches keep their buffers.
  void Prepare(std::size_t read_bytes, std::size_t block_bytes) {
    at_end = false;
    read_error.reset();
    users.clear();
    names.clear();
    cut_short_bytes = 0;
    users.reserve(kReadsPerStretch * (read_bytes / block_bytes + 1));
  }
};


// Takes up the blocks of one read, `at_end` when it is the last of the file:
// the counted users, in file order, after the stretch's users before them.
void ParseUserRead(std::span<const std::byte> bytes, bool at_end, std::size_t block_bytes,
                   const ExcludedNames& excluded, UserStretch& stretch) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t block = std::min(block_bytes, bytes.size() - at);
    if (block < block_bytes && !at_end) break;  // read again with the next read
    if (block < kUserRecordSize) {
      // The last block, its record cut short: never shown nor counted.
      stretch.cut_short_bytes = block;
      break;
    }
    // The fields are read in place, each checked against the record.
    const ByteReader fields(bytes.subspan(at, kUserRecordSize));
    const std::string_view name = UserRecordName(fields);
    at += block;
    if (PassedOver(name, excluded, kUserRecordSize)) continue;
    RankEntry counts;
    DecodeRankCounts(fields, counts);
    CountedUser& user = stretch.users.emplace_back();
    user.name_offset = static_cast<std::uint32_t>(stretch.names.size());
    user.name_length = static_cast<std::uint8_t>(name.size());
    user.counters = counts.counters;
    user.kb_uploaded = counts.kb_uploaded;
    user.kb_downloaded = counts.kb_downloaded;
    stretch.names.append(name);
  }
}

// Fills stretches in turn from where the file stands, as a file read forward
// gives them: the block a read holds in part is kept and the next read
// brings the bytes after it, so each read holds what a read at its offset
// would. Runs on the pass's thread only.
class ForwardReads {
 public:
  ForwardReads(File& file, std::size_t block_bytes, const ExcludedNames& excluded)
      : file_(file), block_bytes_(block_bytes), read_bytes_(ReadBytes(block_bytes)), excluded_(excluded) {
    kept_.reserve(block_bytes);
  }

  bool Fill(UserStretch& stretch) {
    stretch.Prepare(read_bytes_, block_bytes_);
    const std::span<std::byte> bytes = bytes_.Sized(read_bytes_);
    for (std::size_t read = 0; read < kReadsPerStretch; ++read) {
      std::copy(kept_.begin(), kept_.end(), bytes.begin());
      const Result<std::size_t> got = file_.Read(bytes.subspan(kept_.size()));
      if (!got.ok()) {
        stretch.read_error = got.error();
        return false;
      }
      const std::size_t filled = kept_.size() + got.value();
      // A read that leaves less than a block is the end of the file.
      stretch.at_end = filled < block_bytes_;
      ParseUserRead(bytes.first(filled), stretch.at_end, block_bytes_, excluded_, stretch);
      if (stretch.at_end) return false;
      const std::size_t taken_up = filled / block_bytes_ * block_bytes_;
      kept_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(taken_up),
                   bytes.begin() + static_cast<std::ptrdiff_t>(filled));
    }
    return true;
  }

 private:
  File& file_;
  const std::size_t block_bytes_;
  const std::size_t read_bytes_;
  const ExcludedNames& excluded_;
  BlockBytes bytes_;             // the read being taken up
  std::vector<std::byte> kept_;   // the block the last read held in part
};

// Fills stretch `index` with reads at their offsets from the start of the
// file: each read starts at the first block the read before it did not take
// up whole. Safe on several workers at once.
bool FillAtOffsets(File& file, std::size_t block_bytes, const ExcludedNames& excluded, std::size_t index,
                   BlockBytes& read, UserStretch& stretch) {
  const std::size_t read_bytes = ReadBytes(block_bytes);
  const std::uint64_t step = read_bytes / block_bytes * block_bytes;
  stretch.Prepare(read_bytes, block_bytes);
  const std::span<std::byte> bytes = read.Sized(read_bytes);
  for (std::size_t read = 0; read < kReadsPerStretch; ++read) {
    const Result<std::size_t> got = file.ReadAt(step * (index * kReadsPerStretch + read), bytes);
    if (!got.ok()) {
      stretch.read_error = got.error();
      return false;
    }
    // A read gives fewer bytes only at the end of the file.
    stretch.at_end = got.value() < read_bytes;
    ParseUserRead(bytes.first(got.value()), stretch.at_end, block_bytes, excluded, stretch);
    if (stretch.at_end) return false;
  }
  return true;
}

}  // namespace

Status ScanUserFile(File& user_file, Console& console, int places, std::uint16_t extension_count,
                    const ExcludedNames& excluded, UserRankings& rankings, const Workers& workers) {
  const std::size_t block_bytes = kUserRecordSize + kUserExtensionItemSize * extension_count;
  const bool at_offsets = workers.count() > 0 && user_file.ReadsAtOffsets();
  ForwardReads forward(user_file, block_bytes, excluded);
  // A read's bytes for each stretch being filled at once.
  ScratchPool<BlockBytes> reads;
  InOrderPass<UserStretch>::Fill fill;
  if (at_offsets) {
    fill = [&user_file, block_bytes, &excluded, &reads](std::size_t index, UserStretch& stretch) {
      const auto read = reads.Borrow();
      return FillAtOffsets(user_file, block_bytes, excluded, index, *read, stretch);
    };
  } else {
    fill = [&forward](std::size_t, UserStretch& stretch) { return forward.Fill(stretch); };
  }
  // Each read is taken up as it is filled: the pass's own work is nothing.
  // Two stretches per worker under way: the reads wait on the take-up rarely.
  const PassShape shape{.ahead = 2 * workers.count(), .fill_on = at_offsets ? FillOn::kWorkers : FillOn::kHere};
  InOrderPass<UserStretch> pass(workers, shape, std::move(fill), [](UserStretch&) {});
  ScanWindowNames names(console);
  while (const UserStretch* stretch = pass.Next()) {
    // The users before a failed read first.
    for (const CountedUser& user : stretch->users) {
      ++rankings.users_ranked;
      QX_TRY(names.Add(stretch->Name(user)));
      if (user.MayEnterARanking(rankings)) OfferToRankings(stretch->MakeRankEntry(user), places, rankings);
    }
    QX_TRY(names.Flush());
    if (stretch->read_error) return *stretch->read_error;
    if (stretch->cut_short_bytes > 0) rankings.cut_short_record_bytes = stretch->cut_short_bytes;
  }
  return Status::Ok();
}

}  // namespace quorix
