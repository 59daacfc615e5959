#include "catalogue/catalogue_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "catalogue/catalogue_records.h"
#include "common/text.h"

namespace quorix {

FixedString<kSortKeyCapacity> SortKey(unsigned area, std::string_view name) {
  return FixedString<kSortKeyCapacity>::Truncated(FixedDigitsOrZeros(area, 3) + std::string(name));
}

void CatalogueList::Add(FixedString<kSortKeyCapacity> key, std::uint32_t record) {
  entries_.push_back(CatalogueEntry{key, record});
  sorted_ = false;
}

namespace {

// A sort key as two big-endian words of its characters, padded with zeros:
// comparing the words compares the characters as unsigned bytes, and the
// length settles keys that differ only by trailing zero characters (the
// shorter, a prefix, is the smaller).
struct SortItem {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::uint32_t record = 0;
  std::uint8_t length = 0;
};
static_assert(kSortKeyCapacity == 16, "two words hold the key");

// Characters first to last of the key from `first` on, eight of them, zero
// past the key's end, as one big-endian word.
std::uint64_t BigEndianWord(std::string_view key, std::size_t first) {
  std::uint64_t word = 0;
  for (std::size_t i = first; i < first + 8; ++i) {
    word = (word << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return word;
}

SortItem ItemOf(const CatalogueEntry& entry) {
  const std::string_view key = entry.key.view();
  return SortItem{BigEndianWord(key, 0), BigEndianWord(key, 8), entry.record, static_cast<std::uint8_t>(key.size())};
}

CatalogueEntry EntryOf(const SortItem& item) {
  char characters[kSortKeyCapacity];
  for (int i = 0; i < 8; ++i) {
    characters[i] = static_cast<char>(item.high >> (56 - 8 * i));
    characters[8 + i] = static_cast<char>(item.low >> (56 - 8 * i));
  }
  return CatalogueEntry{FixedString<kSortKeyCapacity>::Truncated(std::string_view(characters, item.length)),
                        item.record};
}

// Key first; of equal keys the later record first.
bool ListedBefore(const SortItem& a, const SortItem& b) {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  if (a.length != b.length) return a.length < b.length;
  return a.record > b.record;
}

constexpr int kBucketBits = 16;  // the key's first two characters (counted in Ordered)
constexpr std::size_t kPrefetchDistance = 8;

// A ListedFile packed into the listing pass's own memory (not a file format):
// size, downloads and area, then the name and the description, each a length
// byte and its characters.
constexpr std::size_t kPackedFixedSize = 4 + 2 + 2;
constexpr std::size_t kPackedSizeLimit = kPackedFixedSize + 1 + kFileNameCapacity + 1 + kDescriptionCapacity;

void AppendPacked(std::vector<std::byte>& packed, const ListedFile& file) {
  const std::string_view name = file.name;
  const std::string_view description = file.description;
  const std::size_t start = packed.size();
  packed.resize(start + kPackedFixedSize + 2 + name.size() + description.size());
  std::byte* out = packed.data() + start;
  std::memcpy(out, &file.size, 4);
  std::memcpy(out + 4, &file.downloads, 2);
  std::memcpy(out + 6, &file.area, 2);
  out += kPackedFixedSize;
  for (const std::string_view text : {name, description}) {
    *out++ = static_cast<std::byte>(text.size());
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  }
}

ListedFile UnpackListedFile(const std::byte* in) {
  ListedFile file;
  std::memcpy(&file.size, in, 4);
  std::memcpy(&file.downloads, in + 4, 2);
  std::memcpy(&file.area, in + 6, 2);
  in += kPackedFixedSize;
  const auto text = [&in]() {
    const auto length = static_cast<std::size_t>(*in++);
    const std::string_view characters(reinterpret_cast<const char*>(in), length);
    // cppcheck-suppress uselessAssignmentPtrArg ; `in` is the caller's cursor, captured by reference
    in += length;
    return characters;
  };
  file.name = text();
  file.description = text();
  return file;
}

}  // namespace

std::span<const CatalogueEntry> CatalogueList::Ordered() {
  if (sorted_) return entries_;
  // Distributes the entries by their first two characters (a counting sort),
  // then sorts each bucket, which stays small and in the cache.
  std::vector<std::size_t> starts((std::size_t{1} << kBucketBits) + 1, 0);
  auto bucket_of = [](const SortItem& item) { return item.high >> (64 - kBucketBits); };
  for (const CatalogueEntry& entry : entries_) {
    const std::string_view key = entry.key.view();
    const auto first = !key.empty() ? static_cast<unsigned char>(key[0]) : 0u;
    const auto second = key.size() > 1 ? static_cast<unsigned char>(key[1]) : 0u;
    ++starts[((first << 8) | second) + 1];
  }
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  std::vector<SortItem> items(entries_.size());
  {
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (const CatalogueEntry& entry : entries_) {
      const SortItem item = ItemOf(entry);
      items[next[bucket_of(item)]++] = item;
    }
  }
  for (std::size_t bucket = 0; bucket + 1 < starts.size(); ++bucket) {
    std::sort(items.begin() + static_cast<std::ptrdiff_t>(starts[bucket]),
              items.begin() + static_cast<std::ptrdiff_t>(starts[bucket + 1]), ListedBefore);
  }
  for (std::size_t i = 0; i < items.size(); ++i) entries_[i] = EntryOf(items[i]);
  sorted_ = true;
  return entries_;
}

ListedRecords::ListedRecords(File& file, std::span<const CatalogueEntry> entries,
                             std::size_t chunk_entries, std::size_t block_records)
    : file_(file),
      entries_(entries),
      // Packed places are 32-bit offsets.
      chunk_entries_(std::clamp<std::size_t>(chunk_entries, 1, std::numeric_limits<std::uint32_t>::max() / kPackedSizeLimit)),
      block_records_(std::max<std::size_t>(block_records, 1)) {}

Result<const ListedFile*> ListedRecords::Next() {
  if (next_ >= entries_.size()) return RecordReadError(file_, 0);
  if (next_ >= chunk_end_) QX_TRY(LoadChunk());
  const std::size_t slot = next_ - chunk_begin_;
  ++next_;
  if (next_failure_ < failures_.size() && failures_[next_failure_].slot == slot) {
    const Failure& failure = failures_[next_failure_++];
    if (failure.read_error != kNoReadError) return read_errors_[failure.read_error];
    return RecordReadError(file_, failure.record);
  }
  // The files are held in file order: ask for the place of a later one ahead of time.
  if (slot + kPrefetchDistance < place_.size()) __builtin_prefetch(packed_.data() + place_[slot + kPrefetchDistance]);
  current_ = UnpackListedFile(packed_.data() + place_[slot]);
  return &current_;
}

Status ListedRecords::LoadChunk() {
  chunk_begin_ = next_;
  chunk_end_ = std::min(entries_.size(), next_ + chunk_entries_);
  const auto count = static_cast<std::uint32_t>(chunk_end_ - chunk_begin_);
  const std::span<const CatalogueEntry> chunk = entries_.subspan(chunk_begin_, count);
  packed_.clear();
  packed_.reserve(std::size_t{count} * kPackedSizeLimit);  // address space only, until used
  place_.assign(count, 0);
  failures_.clear();
  read_errors_.clear();
  next_failure_ = 0;

  // Groups the slots by the block of the file that holds their record (a
  // counting sort), so that the blocks are read first to last.
  std::uint32_t last_record = 0;
  for (const CatalogueEntry& entry : chunk) last_record = std::max(last_record, entry.record);
  const std::size_t blocks = last_record / block_records_ + 1;
  block_starts_.assign(blocks + 1, 0);
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    if (chunk[slot].record == 0) {
      failures_.push_back(Failure{slot, 0, kNoReadError});  // record 0 is not a file
    } else {
      ++block_starts_[(chunk[slot].record - 1) / block_records_ + 1];
    }
  }
  std::partial_sum(block_starts_.begin(), block_starts_.end(), block_starts_.begin());
  by_block_.resize(block_starts_.back());
  std::vector<std::size_t>& fill = block_starts_;  // advanced while placing, shifted back below
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    const std::uint32_t record = chunk[slot].record;
    if (record != 0) by_block_[fill[(record - 1) / block_records_]++] = ListedSlot{slot, record};
  }
  std::move_backward(block_starts_.begin(), block_starts_.end() - 1, block_starts_.end());
  block_starts_[0] = 0;

  for (std::size_t block = 0; block < blocks; ++block) {
    const std::span<const ListedSlot> slots(by_block_.data() + block_starts_[block],
                                            block_starts_[block + 1] - block_starts_[block]);
    if (!slots.empty()) LoadBlock(block, slots);
  }
  std::sort(failures_.begin(), failures_.end(), [](const Failure& a, const Failure& b) { return a.slot < b.slot; });
  return Status::Ok();
}

void ListedRecords::LoadBlock(std::uint64_t block, std::span<const ListedSlot> slots) {
  const std::uint64_t first_index = block * block_records_;  // record number first_index + 1
  block_.resize(block_records_ * kFileRecordSize);
  const Status seek = file_.Seek(first_index * kFileRecordSize);
  const Result<std::size_t> got = seek.ok() ? file_.Read(block_) : Result<std::size_t>(seek.error());
  if (!got.ok()) read_errors_.push_back(got.error());  // one for the block's entries
  for (const ListedSlot& listed : slots) {
    const std::size_t offset = static_cast<std::size_t>(listed.record - 1 - first_index) * kFileRecordSize;
    if (!got.ok()) {
      failures_.push_back(Failure{listed.slot, listed.record, static_cast<std::uint32_t>(read_errors_.size() - 1)});
    } else if (offset + kFileRecordSize > got.value()) {
      failures_.push_back(Failure{listed.slot, listed.record, kNoReadError});  // beyond the end of the file
    } else {
      place_[listed.slot] = static_cast<std::uint32_t>(packed_.size());
      AppendPacked(packed_, ParseListedFile(std::span<const std::byte>(block_).subspan(offset, kFileRecordSize)));
    }
  }
}

}  // namespace quorix
