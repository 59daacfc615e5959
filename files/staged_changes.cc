/*
 * Keeps a run's file changes in memory or under temporary names and commits them through a journal
 * that can be applied again after a cut-off. Staged items gather in three lists; record reads
 * meanwhile take the staged bytes through Overlay and SizeWith. Commit encodes the replacements
 * and record writes, has the journal written durably, applies it with ApplyJournal and removes it,
 * then runs the writes in place. RecoverCommit decodes a journal left behind and sends it through
 * the same ApplyJournal, which is why each step there must bear being done twice.
 */
#include "files/staged_changes.h"

#include <algorithm>
#include <set>
#include <utility>

#include "records/byte_reader.h"

namespace quorix {

namespace {

constexpr std::string_view kJournalMagic = "QUORIX JOURNAL 1\n";
constexpr std::string_view kJournalEnd = "END\n";

// Puts the lowest byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length goes first, so a text may hold any byte, a line end or the end mark among them.
void PutText(std::string& out, std::string_view text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

// Reads the journal's fields in order; any field beyond the bytes fails it.
class JournalReader {
 public:
  explicit JournalReader(std::string_view bytes) : bytes_(bytes), reader_(bytes.data(), bytes.size()) {}

  std::optional<std::uint32_t> U32() {
    // at_ never passes the end, so the subtraction cannot wrap; a field that just fits is
    // accepted.
    if (bytes_.size() - at_ < 4) return std::nullopt;
    const std::uint32_t value = reader_.U32(at_);
    at_ += 4;
    return value;
  }
  std::optional<std::string> Text() {
    const std::optional<std::uint32_t> size = U32();
    // The stated size is checked against what is left before a byte is taken, so a damaged size
    // gives nothing instead of a read beyond the end.
    if (!size || bytes_.size() - at_ < *size) return std::nullopt;
    std::string text(reader_.Bytes(at_, *size));
    at_ += *size;
    return text;
  }
  bool Literal(std::string_view expected) {
    // substr stops at the end, so a tail shorter than the expected text compares unequal.
    if (bytes_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }
  std::size_t at() const { return at_; }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  ByteReader reader_;
  std::size_t at_ = 0;
};

// The folder part of a host path ("" for a bare name), to sync each once.
std::string FolderPart(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Applies a journal's changes: the records, then the renames, then the
// folder syncs. Rolling forward, a bulletin whose temporary file is gone was
// renamed before the run was cut off.
Status ApplyJournal(CommitSteps& steps, const std::vector<StagedChanges::Replacement>& replacements,
                    const std::vector<StagedChanges::RecordWrite>& record_writes, bool rolling_forward) {
  // The files in the order of their first write, each once.
  std::vector<std::string> record_files;
  for (const StagedChanges::RecordWrite& write : record_writes) {
    if (std::find(record_files.begin(), record_files.end(), write.target) == record_files.end()) {
      record_files.push_back(write.target);
    }
  }
  for (const std::string& file : record_files) {
    // Records that follow each other (the node records, node after node)
    // go to the disk as one write.
    std::vector<std::pair<std::uint64_t, std::string>> runs;
    for (const StagedChanges::RecordWrite& write : record_writes) {
      if (write.target != file) continue;
      // Only a write that starts where the last run ends joins it: 50 bytes at 100 and 50 at 150
      // become 100 bytes at 100, and a write at 400 starts a new run. The writes are not sorted,
      // so where two overlap the later one still lands last.
      if (!runs.empty() && runs.back().first + runs.back().second.size() == write.offset) {
        runs.back().second += write.bytes;
      } else {
        runs.emplace_back(write.offset, write.bytes);
      }
    }
    std::vector<CommitSteps::RecordBytes> records;
    records.reserve(runs.size());
    // The records are views into runs, which must stay unchanged until WriteRecords returns.
    for (const auto& [offset, bytes] : runs) records.push_back({offset, bytes});
    QX_TRY(steps.WriteRecords(file, records));
  }
  std::set<std::string> folders;
  std::vector<const std::string*> to_sync;
  for (const StagedChanges::Replacement& replacement : replacements) {
    Status renamed = steps.Rename(replacement.temporary, replacement.target);
    // A missing temporary file is passed over only when rolling forward; in a first commit it is a
    // failure like the others.
    if (!renamed.ok() && !(rolling_forward && renamed.error().code == kFileNotFound)) return renamed;
    // The folder is noted even when the rename was passed over, since the cut-off may have come
    // before its sync.
    if (folders.insert(FolderPart(replacement.target)).second) to_sync.push_back(&replacement.target);
  }
  for (const std::string* target : to_sync) QX_TRY(steps.SyncFolderOf(*target));
  return Status::Ok();
}

}  // namespace

void StagedChanges::AddReplacement(std::string temporary, std::string target) {
  replacements_.push_back(Replacement{std::move(temporary), std::move(target)});
}

void StagedChanges::AddWriteInPlace(std::string target, std::function<Status()> write, std::function<void()> drop) {
  in_place_.push_back(WriteInPlace{std::move(target), std::move(write), std::move(drop)});
}

void StagedChanges::AddRecordWrite(const std::string& target, std::uint64_t offset,
                                   std::span<const std::byte> bytes) {
  // Copies the bytes, so the caller's buffer need not last until the commit.
  record_writes_.push_back(
      RecordWrite{target, offset, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
}

bool StagedChanges::HasRecordWritesTo(const std::string& target) const {
  return std::any_of(record_writes_.begin(), record_writes_.end(),
                     [&](const RecordWrite& write) { return write.target == target; });
}

std::size_t StagedChanges::Overlay(const std::string& target, std::uint64_t offset, std::span<std::byte> buffer,
                                   std::size_t got) const {
  const std::uint64_t buffer_end = offset + buffer.size();
  // A staged write beyond the file's end makes the read longer; the gap
  // before it reads as zeros, as the gap a write leaves does.
  std::size_t yielded = got;
  // Finds how far the read reaches. With offset 100, a buffer of 50, 10 bytes got and a staged
  // write of 10 bytes at 130, end is 140 and yielded becomes 40: buffer bytes 10 to 39 are zeroed,
  // then the write is copied over 30 to 39. A write that starts beyond the buffer makes the read
  // fill it, for the gap will be part of the file.
  for (const RecordWrite& write : record_writes_) {
    const std::uint64_t end = std::min<std::uint64_t>(buffer_end, write.offset + write.bytes.size());
    if (write.target == target && end > offset + yielded) {
      yielded = static_cast<std::size_t>(end - offset);
    }
  }
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.begin() + static_cast<std::ptrdiff_t>(yielded),
            std::byte{0});
  // In order, so that a later write to the same bytes wins, as on the disk.
  for (const RecordWrite& write : record_writes_) {
    if (write.target != target) continue;
    const std::uint64_t begin = std::max(offset, write.offset);
    const std::uint64_t end = std::min<std::uint64_t>(buffer_end, write.offset + write.bytes.size());
    // The write and the buffer do not overlap; going on would make the unsigned length below wrap.
    if (begin >= end) continue;
    const auto* from = reinterpret_cast<const std::byte*>(write.bytes.data()) + (begin - write.offset);
    std::copy(from, from + (end - begin), buffer.begin() + static_cast<std::ptrdiff_t>(begin - offset));
  }
  return yielded;
}

std::uint64_t StagedChanges::SizeWith(const std::string& target, std::uint64_t file_size) const {
  std::uint64_t size = file_size;
  for (const RecordWrite& write : record_writes_) {
    // A write inside the file leaves the size alone; 30 bytes at 990 of a 1000-byte file make it
    // 1020.
    if (write.target == target) size = std::max<std::uint64_t>(size, write.offset + write.bytes.size());
  }
  return size;
}

Status StagedChanges::Commit(CommitSteps& steps, const std::string& journal_path) {
  if (replacements_.empty() && record_writes_.empty() && in_place_.empty()) return Status::Ok();
  if (!replacements_.empty() || !record_writes_.empty()) {
    // Comes before the journal is written: a signal could otherwise remove temporary files that a
    // journal already in place names.
    steps.KeepTemporaryFiles();
    if (Status written = steps.WriteDurably(journal_path, EncodeJournal(replacements_, record_writes_));
        !written.ok()) {
      // Without the journal in place nothing is committed: the old files
      // stay. Where it may be there after all, everything stays for the
      // next run to roll forward.
      if (steps.Remove(journal_path).ok()) {
        Discard(steps);
      } else {
        // Keeps a later Discard from removing files that the journal may name.
        journal_in_place_ = true;
      }
      return written;
    }
    journal_in_place_ = true;
    // On a failure here the journal stays and the flag stays set, so a later Discard leaves the
    // temporary files for the roll forward.
    QX_TRY(ApplyJournal(steps, replacements_, record_writes_, false));
    QX_TRY(steps.Remove(journal_path));
    // Cleared only once the journal is gone, so these changes are not committed or discarded a
    // second time.
    replacements_.clear();
    record_writes_.clear();
  }
  // Taken out of the member first, so that a later Discard does not drop what has been handled
  // here.
  std::vector<WriteInPlace> in_place = std::move(in_place_);
  in_place_.clear();
  Status status = Status::Ok();
  for (WriteInPlace& write : in_place) {
    // The first failure ends the writing: the writes after it are dropped, those before it stay
    // done, and its status is what the caller gets.
    if (status.ok()) {
      status = write.write();
    } else if (write.drop) {
      write.drop();
    }
  }
  return status;
}

void StagedChanges::Discard(CommitSteps& steps) {
  if (!journal_in_place_) {
    for (const Replacement& replacement : replacements_) (void)steps.Remove(replacement.temporary);
  }
  for (WriteInPlace& write : in_place_) {
    if (write.drop) write.drop();
  }
  replacements_.clear();
  record_writes_.clear();
  in_place_.clear();
}

// The layout is the magic, the two counts, the renames, the record writes, the length so far and
// the end mark. DecodeJournal reads the same order, so the two must change together.
std::string EncodeJournal(const std::vector<StagedChanges::Replacement>& replacements,
                          const std::vector<StagedChanges::RecordWrite>& record_writes) {
  std::string out(kJournalMagic);
  PutU32(out, static_cast<std::uint32_t>(replacements.size()));
  PutU32(out, static_cast<std::uint32_t>(record_writes.size()));
  for (const StagedChanges::Replacement& replacement : replacements) {
    PutText(out, replacement.temporary);
    PutText(out, replacement.target);
  }
  for (const StagedChanges::RecordWrite& write : record_writes) {
    PutText(out, write.target);
    // The 64-bit offset goes as two halves, the low one first.
    PutU32(out, static_cast<std::uint32_t>(write.offset & 0xFFFFFFFFu));
    PutU32(out, static_cast<std::uint32_t>(write.offset >> 32));
    PutText(out, write.bytes);
  }
  // The length of all before it: a journal cut short, or grown, is not whole.
  PutU32(out, static_cast<std::uint32_t>(out.size()));
  out.append(kJournalEnd);
  return out;
}

std::optional<Journal> DecodeJournal(std::string_view bytes) {
  JournalReader reader(bytes);
  if (!reader.Literal(kJournalMagic)) return std::nullopt;
  const std::optional<std::uint32_t> renames = reader.U32();
  const std::optional<std::uint32_t> writes = reader.U32();
  if (!renames || !writes) return std::nullopt;
  // Each entry takes at least 8 bytes: counts beyond that are no journal's.
  if (*renames > bytes.size() / 8 || *writes > bytes.size() / 8) return std::nullopt;
  Journal journal;
  for (std::uint32_t i = 0; i < *renames; ++i) {
    std::optional<std::string> temporary = reader.Text();
    std::optional<std::string> target = reader.Text();
    // Testing both after reading both is enough, for a failed read leaves the reader within the
    // bytes.
    if (!temporary || !target) return std::nullopt;
    journal.replacements.push_back({std::move(*temporary), std::move(*target)});
  }
  for (std::uint32_t i = 0; i < *writes; ++i) {
    std::optional<std::string> target = reader.Text();
    const std::optional<std::uint32_t> low = reader.U32();
    const std::optional<std::uint32_t> high = reader.U32();
    std::optional<std::string> written = reader.Text();
    if (!target || !low || !high || !written) return std::nullopt;
    // Joins the halves again: high 1 and low 5 give 4294967301. The high half is widened before
    // the shift, which would otherwise lose it.
    journal.record_writes.push_back(
        {std::move(*target), (std::uint64_t{*high} << 32) | *low, std::move(*written)});
  }
  // Taken before the stated length is read, as the encoder counted neither that field nor the end
  // mark. One rename of "a.tmp" to "a" takes 17 + 8 + 14 bytes, so 39 is stated and the whole
  // journal has 47.
  const std::size_t length = reader.at();
  const std::optional<std::uint32_t> stated = reader.U32();
  if (!stated || *stated != length || !reader.Literal(kJournalEnd) || !reader.AtEnd()) return std::nullopt;
  return journal;
}

Result<Recovery> RecoverCommit(CommitSteps& steps, const std::string& journal_path) {
  QX_ASSIGN_OR_RETURN(const std::optional<std::string> bytes, steps.ReadWhole(journal_path));
  if (!bytes) return Recovery::kNone;
  const std::optional<Journal> journal = DecodeJournal(*bytes);
  if (!journal) {
    // Not whole: it was never put in place by a commit, and nothing of it
    // was applied. Its temporary files go with the stale ones.
    QX_TRY(steps.Remove(journal_path));
    return Recovery::kDiscarded;
  }
  // A failure returns with the journal still there, so the next run can try again; it is removed
  // only after everything in it has been applied.
  QX_TRY(ApplyJournal(steps, journal->replacements, journal->record_writes, true));
  QX_TRY(steps.Remove(journal_path));
  return Recovery::kRolledForward;
}

Result<std::size_t> RemoveStaleTemporaryFiles(CommitSteps& steps, const std::vector<std::string>& paths) {
  std::set<std::string> folders;
  std::size_t removed = 0;
  for (const std::string& path : paths) {
    // Paths that share a folder have it searched once.
    if (!folders.insert(FolderPart(path)).second) continue;
    QX_ASSIGN_OR_RETURN(const std::vector<std::string> stale, steps.TemporaryFilesBeside(path));
    for (const std::string& file : stale) {
      // The first file that cannot be removed ends the work with its error, and the count so far
      // is not given.
      QX_TRY(steps.Remove(file));
      ++removed;
    }
  }
  return removed;
}

std::string JournalPathFor(const std::string& settings_path) { return settings_path + ".quorix-journal"; }

}  // namespace quorix
