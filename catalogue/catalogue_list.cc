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

// One part of the items: counts its items per bucket and copies them aside;
// then, with the counts turned into the places where its items go, puts the
// copies there.
struct BucketPart : TaskPool::Job {
  void Run() override {
    if (!counted) {
      counts.assign(kBuckets, 0);
      for (std::size_t i = 0; i < items.size(); ++i) {
        ++counts[BucketOf(items[i])];
        copies[i] = items[i];
      }
      counted = true;
      return;
    }
    for (std::size_t i = 0; i < items.size(); ++i) out[counts[BucketOf(copies[i])]++] = copies[i];
  }
  std::span<const SortItem> items;
  SortItem* copies = nullptr;  // room for the part's items
  std::vector<std::uint32_t> counts;  // per bucket, then the place of its next item
  bool counted = false;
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
  const std::vector<std::uint32_t>* starts = nullptr;
  std::size_t first = 0;
  std::size_t last = 0;
};

}  // namespace

// A counting sort by the first four characters, then each bucket sorted:
// the buckets stay small and in the cache.
void OrderItems(std::span<SortItem> items, TaskPool* pool) {
  if (items.size() < 2) return;
  // A short list is sorted whole: the buckets' counts would cost more. The
  // order is the same, as no two items compare equal (their records differ).
  if (items.size() < kBuckets / 16) {
    std::sort(items.begin(), items.end(), ListedBefore);
    return;
  }
  // Parts of at least 64 Ki items, so that each part's counts pay for themselves.
  const std::size_t workers = pool != nullptr ? pool->size() : 1;
  const std::size_t parts = std::clamp<std::size_t>(items.size() >> 16, 1, std::min<std::size_t>(workers, 8));
  if (parts == 1) pool = nullptr;
  // The items are counted and copied aside part by part, then put back in
  // bucket order: the list's own pages take the items, already made.
  ItemList copies(items.size());
  std::vector<std::shared_ptr<BucketPart>> jobs;
  for (std::size_t part = 0; part < parts; ++part) {
    auto job = std::make_shared<BucketPart>();
    const std::size_t begin = items.size() * part / parts;
    const std::size_t end = items.size() * (part + 1) / parts;
    job->items = items.subspan(begin, end - begin);
    job->copies = copies.data() + begin;
    job->out = items.data();
    jobs.push_back(std::move(job));
  }
  RunJobs(jobs, pool);

  // Each part's items go after the earlier parts' items of the same bucket.
  // Places fit 32 bits: no two items have the same record number.
  std::vector<std::uint32_t> starts(kBuckets + 1);
  std::uint32_t place = 0;
  for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
    starts[bucket] = place;
    for (const auto& job : jobs) {
      const std::uint32_t count = job->counts[bucket];
      job->counts[bucket] = place;
      place += count;
    }
  }
  starts[kBuckets] = place;
  std::vector<std::shared_ptr<BucketPart>> scatter;
  for (auto& job : jobs) {
    auto next = std::make_shared<BucketPart>();
    next->items = job->items;
    next->copies = job->copies;
    next->counts = std::move(job->counts);
    next->counted = true;
    next->out = job->out;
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
    job->items = items.data();
    job->starts = &starts;
    job->first = first;
    job->last = last;
    sorts.push_back(std::move(job));
    first = last;
  }
  RunJobs(sorts, pool);
}

}  // namespace quorix
