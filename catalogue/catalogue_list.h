// The catalogue list: one small entry (sort key and record number) per taken
// file, never the record itself. Its order is area number, then file name, in
// byte order; among equal keys the record read later comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "common/file_system.h"
#include "common/fixed_string.h"
#include "common/status.h"

namespace quorix {

inline constexpr std::size_t kSortKeyCapacity = 16;

// The area number in three digits with leading zeros ("000" for an area of
// four or more digits) followed by the file name, cut to 16 characters.
FixedString<kSortKeyCapacity> SortKey(unsigned area, std::string_view name);

struct CatalogueEntry {
  FixedString<kSortKeyCapacity> key;
  std::uint32_t record = 0;  // 1-based position in "allfiles.dat"
};

class CatalogueList {
 public:
  // Record numbers must grow from one Add to the next (reading order): the
  // later record of two equal keys is listed first.
  void Add(FixedString<kSortKeyCapacity> key, std::uint32_t record);

  // The entries in list order. Sorting once gives the order that inserting
  // each entry before the first key not smaller than its own would give.
  std::span<const CatalogueEntry> Ordered();

  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<CatalogueEntry> entries_;
  bool sorted_ = true;
};

// Re-reads the records of listed entries in list order. A chunk of entries
// at a time is fetched in file order, neighbouring records in one read, so
// the pass reads in large blocks while holding only one chunk.
class ListedRecords {
 public:
  ListedRecords(File& file, std::span<const CatalogueEntry> entries,
                std::size_t chunk_entries = 4096);

  // The 297 bytes of the next entry's record.
  Result<std::span<const std::byte>> Next();

 private:
  Status LoadChunk();
  // Reads records first to last in one go; gives the bytes read.
  Result<std::size_t> ReadRun(std::uint32_t first, std::uint32_t last);

  File& file_;
  std::span<const CatalogueEntry> entries_;
  std::size_t chunk_entries_;
  std::size_t next_ = 0;
  std::size_t chunk_begin_ = 0;
  std::size_t chunk_end_ = 0;
  std::vector<std::byte> records_;  // the chunk's records, in list order
  std::vector<std::byte> run_;      // one read of neighbouring records
  std::vector<std::uint32_t> file_order_;
  std::vector<std::optional<DosError>> failures_;  // per slot of the chunk
};

}  // namespace quorix
