// The catalogue run's reading pass over "allfiles.dat": takes the files of
// the selected areas as sort items, ranks them for the top files bulletin and
// marks the "Reading" bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/read_block.h"
#include "catalogue/top_table.h"
#include "files/file_system.h"
#include "text/status.h"
#include "work/task_pool.h"
#include "screen/console.h"
#include "settings/settings_record.h"

namespace quorix {

// Only the value 1 selects an area; areas 0 and above 999 have no switch.
inline bool AreaSelected(const AreaSwitchBlock& switches, unsigned area) {
  return area >= 1 && area <= switches.size() && switches[area - 1] == 1;
}

struct CatalogueReading {
  // The taken files in reading order, their line lengths set, in pieces
  // (a block's each, or one when run inline).
  std::vector<std::vector<SortItem>> pieces;
  BucketCounts counts;  // the pieces' items, for a list long enough to need them
  TopTable top{};
  std::uint64_t outside_areas = 0;  // file records naming an area without a switch (0, above 999)
};

struct ReadingOptions {
  std::uint64_t record_total = 0;  // whole records in the file, record 0 included
  const AreaSwitchBlock* switches = nullptr;
  bool top_files = false;
  std::size_t block_records = kReadBlockRecords;
};

// Reads the records after record 0 (the file is positioned after it) forward
// in blocks. With a pool the blocks are parsed by its workers while the
// next ones are read (where the file reads at offsets, each worker claims the
// next block and reads it itself), and taken up here in reading order: the bar's marks, the
// ranking and the first failure come out as reading the records one by one
// gives them. A file that ends before `record_total` records is error 100
// naming the first record missing, once the records before it are taken.
Status ReadCatalogue(File& file, const ReadingOptions& options, Console& console, TaskPool* pool,
                     CatalogueReading& result);

}  // namespace quorix
