#include "catalogue/catalogue_list.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "catalogue/catalogue_records.h"
#include "catalogue/file_record.h"
#include "common/text.h"

namespace quorix {

namespace {

// Neighbouring records are read together while the gap between two needed
// ones stays small, up to a run of this many records.
constexpr std::uint32_t kMaxGap = 8;
constexpr std::uint32_t kMaxRun = 256;

}  // namespace

FixedString<kSortKeyCapacity> SortKey(unsigned area, std::string_view name) {
  return FixedString<kSortKeyCapacity>::Truncated(FixedDigitsOrZeros(area, 3) + std::string(name));
}

void CatalogueList::Add(FixedString<kSortKeyCapacity> key, std::uint32_t record) {
  entries_.push_back(CatalogueEntry{key, record});
  sorted_ = false;
}

std::span<const CatalogueEntry> CatalogueList::Ordered() {
  if (!sorted_) {
    std::sort(entries_.begin(), entries_.end(), [](const CatalogueEntry& a, const CatalogueEntry& b) {
      // char_traits<char> compares as unsigned char; a prefix is the smaller.
      const int order = a.key.view().compare(b.key.view());
      if (order != 0) return order < 0;
      return a.record > b.record;
    });
    sorted_ = true;
  }
  return entries_;
}

ListedRecords::ListedRecords(File& file, std::span<const CatalogueEntry> entries,
                             std::size_t chunk_entries)
    : file_(file), entries_(entries), chunk_entries_(std::max<std::size_t>(chunk_entries, 1)) {}

Result<std::span<const std::byte>> ListedRecords::Next() {
  if (next_ >= entries_.size()) return RecordReadError(file_, 0);
  if (next_ >= chunk_end_) QX_TRY(LoadChunk());
  const std::size_t slot = next_ - chunk_begin_;
  ++next_;
  // A record that could not be read fails only when its turn comes, so the
  // lines of the records before it are written first.
  if (failures_[slot]) return *failures_[slot];
  return std::span<const std::byte>(records_).subspan(slot * kFileRecordSize, kFileRecordSize);
}

Result<std::size_t> ListedRecords::ReadRun(std::uint32_t first, std::uint32_t last) {
  run_.resize(static_cast<std::size_t>(last - first + 1) * kFileRecordSize);
  QX_TRY(file_.Seek(static_cast<std::uint64_t>(first - 1) * kFileRecordSize));
  return file_.Read(run_);
}

Status ListedRecords::LoadChunk() {
  chunk_begin_ = next_;
  chunk_end_ = std::min(entries_.size(), next_ + chunk_entries_);
  const std::size_t count = chunk_end_ - chunk_begin_;
  records_.resize(count * kFileRecordSize);
  failures_.assign(count, std::nullopt);
  file_order_.resize(count);
  std::iota(file_order_.begin(), file_order_.end(), 0u);
  auto record_of = [&](std::uint32_t slot) { return entries_[chunk_begin_ + slot].record; };
  std::sort(file_order_.begin(), file_order_.end(),
            [&](std::uint32_t a, std::uint32_t b) { return record_of(a) < record_of(b); });

  std::size_t i = 0;
  while (i < count) {
    const std::uint32_t first = record_of(file_order_[i]);
    std::uint32_t last = first;
    std::size_t j = i + 1;
    while (first != 0 && j < count && record_of(file_order_[j]) - last <= kMaxGap &&
           record_of(file_order_[j]) - first < kMaxRun) {
      last = record_of(file_order_[j]);
      ++j;
    }
    const Result<std::size_t> got = first == 0 ? Result<std::size_t>(RecordReadError(file_, 0)) : ReadRun(first, last);
    for (; i < j; ++i) {
      const std::uint32_t slot = file_order_[i];
      const std::size_t offset = static_cast<std::size_t>(record_of(slot) - first) * kFileRecordSize;
      if (!got.ok()) {
        failures_[slot] = got.error();
      } else if (offset + kFileRecordSize > got.value()) {
        failures_[slot] = RecordReadError(file_, record_of(slot));
      } else {
        std::memcpy(records_.data() + slot * kFileRecordSize, run_.data() + offset, kFileRecordSize);
      }
    }
  }
  return Status::Ok();
}

}  // namespace quorix
