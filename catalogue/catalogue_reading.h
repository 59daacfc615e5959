// The catalogue run's reading pass over "allfiles.dat": takes the files of
// the selected areas as sort items, ranks them for the top files bulletin and
// marks the "Reading" bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/top_table.h"
#include "files/file_system.h"
#include "screen/console.h"
#include "settings/settings_record.h"
#include "text/status.h"
#include "work/workers.h"

namespace quorix {

// Records per block of the passes unless the tuning says otherwise.
inline constexpr std::size_t kReadBlockRecords = WorkTuning{}.block_records;

// Only the value 1 selects an area; areas 0 and above 999 have no switch.
inline bool AreaSelected(const AreaSwitchBlock& switches, unsigned area) {
  return area >= 1 && area <= switches.size() && switches[area - 1] == 1;
}

// What the reading does with one file record. Every record whose leading
// field is 0 ends a pass of the reading (the bar counts the passes); the
// others are passed over, the file's last record too.
enum class RecordUse : std::uint8_t {
  kPassedOver,    // leading field set: nothing is done with it
  kOutsideAreas,  // names area 0 or one above 999: counted and skipped
  kNotSelected,   // its area's switch is not 1: skipped
  kTaken,         // listed, and its pass marks the bar
  kTakenLast,     // the file's last record, listed: the last pass never marks the bar
};

inline RecordUse UseOfRecord(std::uint32_t leading_field, unsigned area, bool last_record,
                             const AreaSwitchBlock& switches) {
  if (leading_field != 0) return RecordUse::kPassedOver;
  if (AreaSelected(switches, area)) return last_record ? RecordUse::kTakenLast : RecordUse::kTaken;
  return area == 0 || area > kAreaCount ? RecordUse::kOutsideAreas : RecordUse::kNotSelected;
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

// Reads the records after record 0 (the file is positioned after it) in
// blocks. With workers the blocks are parsed by them while the next ones are
// read (where the file reads at offsets, the workers read the blocks too),
// and taken up here in reading order: the bar's marks, the ranking and the
// first failure come out as reading the records one by one gives them. A
// file that ends before `record_total` records is error 100 naming the
// first record missing, once the records before it are taken.
Status ReadCatalogue(File& file, const ReadingOptions& options, Console& console, const Workers& workers,
                     CatalogueReading& result);

}  // namespace quorix
