// One pass over the host's user file: every user who is not passed over is
// shown in the scan window and offered to the four Rankings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/file_system.h"
#include "text/fixed_string.h"
#include "work/workers.h"
#include "screen/console.h"
#include "settings/settings_record.h"
#include "users/ranking.h"

namespace quorix {

struct UserRankings {
  Ranking callers;      // by timesCalled
  Ranking writers;      // by messagesWritten
  Ranking uploaders;    // by uploads
  Ranking downloaders;  // by downloads
  std::uint64_t users_ranked = 0;      // users shown and offered to the rankings
  std::size_t cut_short_record_bytes = 0;  // bytes of a last UserRecord cut short, if any
};

// The names of the ExcludedUsers block, up to its first empty slot.
class ExcludedNames {
 public:
  explicit ExcludedNames(const ExcludedUsersBlock& block);

  // An exact match: same length, same bytes (letter case counts).
  bool Contains(std::string_view name) const;

 private:
  std::array<FixedString<kExcludedUserCapacity>, kExcludedUserSlots> names_{};
  std::size_t count_ = 0;
};

// True for a block that is neither shown nor counted: an empty name, an
// excluded name, a name starting with a to z, or a UserRecord cut short by
// the end of the file.
bool PassedOver(std::string_view name, const ExcludedNames& excluded, std::size_t record_bytes);

// Reads the user file to its end, in blocks of a UserRecord and
// `extension_count` extension items, and fills the Rankings. A file that
// reads at offsets is read from its start (where the file must stand) by the
// workers, side by side; any other is read forward from where it stands. The
// users are shown and ranked here in file order either way: the same screen,
// Rankings and first failure whatever the number of workers.
Status ScanUserFile(File& user_file, Console& console, int places, std::uint16_t extension_count,
                    const ExcludedNames& excluded, UserRankings& rankings, const Workers& workers);

}  // namespace quorix
