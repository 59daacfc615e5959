#include "catalogue/catalogue_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

#include "catalogue/catalogue_records.h"
#include "text/text.h"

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

// Puts the items of the buckets from `first` to `last` at their places, in
// the order the pieces give them, then sorts each of those buckets. Parts
// take distinct buckets and so write distinct places: each looks through
// every piece for its own items, and none waits for another.
void PlaceBuckets(std::span<const std::vector<SortItem>> pieces, std::span<const std::uint32_t> starts,
                  std::size_t first, std::size_t last, SortItem* out) {
  const std::size_t count = last - first;
  std::vector<std::uint32_t> next(starts.begin() + static_cast<std::ptrdiff_t>(first),
                                  starts.begin() + static_cast<std::ptrdiff_t>(last));
  for (const std::vector<SortItem>& piece : pieces) {
    for (const SortItem& item : piece) {
      const std::size_t bucket = BucketOf(item) - first;  // wraps for a bucket before the first
      if (bucket < count) out[next[bucket]++] = item;
    }
  }
  for (std::size_t bucket = first; bucket < last; ++bucket) {
    std::sort(out + starts[bucket], out + starts[bucket + 1], ListedBefore);
  }
}

}  // namespace

void AppendBucketRuns(std::span<const SortItem> items, std::vector<BucketRun>& runs) {
  std::size_t i = 0;
  while (i < items.size()) {
    const std::size_t bucket = BucketOf(items[i]);
    const std::size_t first = i;
    for (++i; i < items.size() && BucketOf(items[i]) == bucket; ++i) {
    }
    runs.push_back(BucketRun{static_cast<std::uint32_t>(bucket), static_cast<std::uint32_t>(i - first)});
  }
}

void BucketCounts::Start() { counts_.assign(kBuckets, 0); }

void BucketCounts::Add(std::span<const SortItem> items) {
  for (const SortItem& item : items) ++counts_[BucketOf(item)];
}

void BucketCounts::Add(std::span<const BucketRun> runs) {
  for (const BucketRun& run : runs) counts_[run.bucket] += run.items;
}

// A counting sort by the first four characters, then each bucket sorted:
// the buckets stay small and in the cache.
ItemList OrderPieces(std::span<std::vector<SortItem>> pieces, BucketCounts& counts, const Workers& workers) {
  std::size_t total = 0;
  for (const std::vector<SortItem>& piece : pieces) total += piece.size();

  // The places of the buckets. Places fit 32 bits: no two items have the
  // same record number.
  std::vector<std::uint32_t> starts;
  if (counts.started() && total >= kBucketedListLength) {
    const std::span<const std::uint32_t> counted = counts.counts();
    starts.resize(kBuckets + 1);
    std::uint64_t place = 0;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
      starts[bucket] = static_cast<std::uint32_t>(place);
      place += counted[bucket];
    }
    starts[kBuckets] = static_cast<std::uint32_t>(place);
    if (place != total) starts.clear();  // counts of other items: never placed by them
  }
  if (starts.empty()) {
    // A short list is sorted whole. The order is the same, as no two items
    // compare equal (their records differ).
    std::vector<SortItem> joined;
    if (pieces.size() == 1) joined = std::move(pieces[0]);
    joined.reserve(total);
    for (std::vector<SortItem>& piece : pieces.size() == 1 ? pieces.subspan(1) : pieces) {
      joined.insert(joined.end(), piece.begin(), piece.end());
      std::vector<SortItem>().swap(piece);
    }
    std::sort(joined.begin(), joined.end(), ListedBefore);
    return ItemList(std::move(joined));
  }

  // The list's pages are first touched by the parts that put the items there.
  ItemList list(total);
  // Bucket ranges of about equal numbers of items, one per worker.
  std::vector<std::size_t> bounds = {0};  // the first bucket of each range, then kBuckets
  const std::size_t ranges = std::max<std::size_t>(workers.count(), 1);
  for (std::size_t range = 1; range <= ranges && bounds.back() < kBuckets; ++range) {
    const std::size_t target = total * range / ranges;
    const std::size_t last =
        range == ranges ? kBuckets
                        : static_cast<std::size_t>(std::lower_bound(starts.begin() + static_cast<std::ptrdiff_t>(bounds.back()),
                                                                    starts.end() - 1, target) -
                                                   starts.begin());
    if (last > bounds.back()) bounds.push_back(last);
  }
  const std::size_t parts = bounds.size() - 1;
  // One range a worker: parts of one item each.
  RunInParts(parts > 1 ? workers : Workers(), parts, 1, [&](std::size_t first_part, std::size_t last_part) {
    for (std::size_t p = first_part; p < last_part; ++p) PlaceBuckets(pieces, starts, bounds[p], bounds[p + 1], list.data());
  });
  for (std::vector<SortItem>& piece : pieces) std::vector<SortItem>().swap(piece);
  return list;
}

}  // namespace quorix
