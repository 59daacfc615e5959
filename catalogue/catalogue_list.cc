#include "catalogue/catalogue_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

#include "catalogue/catalogue_records.h"
#include "common/text.h"

namespace quorix {

FixedString<kSortKeyCapacity> SortKey(unsigned area, std::string_view name) {
  return FixedString<kSortKeyCapacity>::Truncated(FixedDigitsOrZeros(area, 3) + std::string(name));
}

namespace {

std::uint64_t LoadBigEndian(const unsigned char* bytes) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word = (word << 8) | bytes[i];
  return word;
}

SortItem ItemOfCharacters(const unsigned char (&characters)[kSortKeyCapacity], std::size_t length,
                          std::uint32_t record) {
  return SortItem{LoadBigEndian(characters), LoadBigEndian(characters + 8), record,
                  static_cast<std::uint8_t>(length), 0};
}

}  // namespace

SortItem MakeSortItem(std::string_view key, std::uint32_t record) {
  unsigned char characters[kSortKeyCapacity] = {};
  const std::size_t length = std::min(key.size(), kSortKeyCapacity);
  std::memcpy(characters, key.data(), length);
  return ItemOfCharacters(characters, length, record);
}

SortItem MakeSortItem(unsigned area, std::string_view name, std::uint32_t record) {
  unsigned char characters[kSortKeyCapacity] = {'0', '0', '0'};
  if (area <= 999) {
    characters[0] = static_cast<unsigned char>('0' + area / 100);
    characters[1] = static_cast<unsigned char>('0' + area / 10 % 10);
    characters[2] = static_cast<unsigned char>('0' + area % 10);
  }
  const std::size_t name_length = std::min(name.size(), kSortKeyCapacity - 3);
  std::memcpy(characters + 3, name.data(), name_length);
  return ItemOfCharacters(characters, 3 + name_length, record);
}

FixedString<kSortKeyCapacity> KeyOf(const SortItem& item) {
  char characters[kSortKeyCapacity];
  for (int i = 0; i < 8; ++i) {
    characters[i] = static_cast<char>(item.high >> (56 - 8 * i));
    characters[8 + i] = static_cast<char>(item.low >> (56 - 8 * i));
  }
  return FixedString<kSortKeyCapacity>::Truncated(std::string_view(characters, item.length));
}

namespace {

// Buckets of the counting sort: the area's three digits and the next
// character (0 when the name is empty), in key order.
constexpr std::size_t kBuckets = std::size_t{1000} * 256;

std::size_t BucketOf(const SortItem& item) {
  const auto digit = [&item](int i) { return static_cast<std::size_t>((item.high >> (56 - 8 * i)) & 0xFF) - '0'; };
  return (digit(0) * 100 + digit(1) * 10 + digit(2)) * 256 + ((item.high >> 32) & 0xFF);
}

// Runs the jobs on the pool's workers, or one after the other here.
template <typename JobType>
void RunJobs(std::vector<std::shared_ptr<JobType>>& jobs, TaskPool* pool) {
  if (pool == nullptr) {
    for (const auto& job : jobs) job->Run();
    return;
  }
  for (const auto& job : jobs) pool->Submit(job);
  for (const auto& job : jobs) pool->Wait(*job);
}

// One part of the items: counts its items per bucket, then, with the counts
// turned into the places where its items go, puts them there.
struct BucketPart : TaskPool::Job {
  void Run() override {
    if (places.empty()) {
      counts.assign(kBuckets, 0);
      for (const SortItem& item : items) ++counts[BucketOf(item)];
      return;
    }
    for (const SortItem& item : items) out[places[BucketOf(item)]++] = item;
  }
  std::span<const SortItem> items;
  std::vector<std::uint32_t> counts;
  std::vector<std::size_t> places;  // empty while counting
  SortItem* out = nullptr;
};

// Sorts the buckets from `first` to `last`, each on its own.
struct BucketSort : TaskPool::Job {
  void Run() override {
    for (std::size_t bucket = first; bucket < last; ++bucket) {
      std::sort(items + (*starts)[bucket], items + (*starts)[bucket + 1], ListedBefore);
    }
  }
  SortItem* items = nullptr;
  const std::vector<std::size_t>* starts = nullptr;
  std::size_t first = 0;
  std::size_t last = 0;
};

}  // namespace

// A counting sort by the first four characters, then each bucket sorted:
// the buckets stay small and in the cache.
void OrderItems(std::vector<SortItem>& items, TaskPool* pool) {
  if (items.size() < 2) return;
  // Parts of at least 64 Ki items, so that each part's counts pay for themselves.
  const std::size_t workers = pool != nullptr ? pool->size() : 1;
  const std::size_t parts = std::clamp<std::size_t>(items.size() >> 16, 1, std::min<std::size_t>(workers, 8));
  if (parts == 1) pool = nullptr;
  std::vector<std::shared_ptr<BucketPart>> jobs;
  for (std::size_t part = 0; part < parts; ++part) {
    auto job = std::make_shared<BucketPart>();
    const std::size_t begin = items.size() * part / parts;
    const std::size_t end = items.size() * (part + 1) / parts;
    job->items = std::span<const SortItem>(items).subspan(begin, end - begin);
    jobs.push_back(std::move(job));
  }
  RunJobs(jobs, pool);

  // Each part's items go after the earlier parts' items of the same bucket.
  std::vector<std::size_t> starts(kBuckets + 1, 0);
  std::size_t place = 0;
  for (auto& job : jobs) job->places.resize(kBuckets);
  for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
    starts[bucket] = place;
    for (auto& job : jobs) {
      job->places[bucket] = place;
      place += job->counts[bucket];
    }
  }
  starts[kBuckets] = place;
  std::vector<SortItem> ordered(items.size());
  std::vector<std::shared_ptr<BucketPart>> scatter;
  for (auto& job : jobs) {
    auto next = std::make_shared<BucketPart>();
    next->items = job->items;
    next->places = std::move(job->places);
    next->out = ordered.data();
    scatter.push_back(std::move(next));
  }
  jobs.clear();
  RunJobs(scatter, pool);
  scatter.clear();

  // Bucket ranges of about equal numbers of items.
  std::vector<std::shared_ptr<BucketSort>> sorts;
  const std::size_t ranges = pool != nullptr ? 4 * pool->size() : 1;
  std::size_t first = 0;
  for (std::size_t range = 1; range <= ranges && first < kBuckets; ++range) {
    const std::size_t target = items.size() * range / ranges;
    std::size_t last = range == ranges ? kBuckets
                                       : static_cast<std::size_t>(std::lower_bound(starts.begin() + static_cast<std::ptrdiff_t>(first),
                                                                                   starts.end() - 1, target) -
                                                                  starts.begin());
    if (last <= first) continue;
    auto job = std::make_shared<BucketSort>();
    job->items = ordered.data();
    job->starts = &starts;
    job->first = first;
    job->last = last;
    sorts.push_back(std::move(job));
    first = last;
  }
  RunJobs(sorts, pool);
  items.swap(ordered);
}

void CatalogueList::Add(FixedString<kSortKeyCapacity> key, std::uint32_t record) {
  entries_.push_back(CatalogueEntry{key, record});
  sorted_ = false;
}

namespace {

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
  std::vector<SortItem> items;
  items.reserve(entries_.size());
  for (const CatalogueEntry& entry : entries_) items.push_back(MakeSortItem(entry.key.view(), entry.record));
  OrderItems(items, nullptr);
  for (std::size_t i = 0; i < items.size(); ++i) entries_[i] = CatalogueEntry{KeyOf(items[i]), items[i].record};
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
