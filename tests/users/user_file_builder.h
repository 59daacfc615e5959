// Builds user files for the tests, field by field: blocks of one 870-byte
// UserRecord followed by the extension items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/byte_reader.h"
#include "settings/settings_record.h"
#include "users/user_record.h"

namespace quorix::testing {

struct TestUser {
  std::string name;
  std::uint16_t times_called = 0;
  std::uint16_t messages_written = 0;
  std::uint16_t uploads = 0;
  std::uint16_t downloads = 0;
  std::int32_t kb_uploaded = 0;
  std::int32_t kb_downloaded = 0;
};

// One UserRecord. Bytes the scan never reads are 0xA5, so a record read at the
// wrong offset shows.
inline std::vector<std::byte> UserRecordBytes(const TestUser& user) {
  std::vector<std::byte> record(kUserRecordSize, std::byte{0xA5});
  PutPString(record, kUserNameField.offset, kUserNameField.capacity, user.name);
  RankEntry counts;
  counts.counters[counter::kTimesCalled] = user.times_called;
  counts.counters[counter::kMessagesWritten] = user.messages_written;
  counts.counters[counter::kUploads] = user.uploads;
  counts.counters[counter::kDownloads] = user.downloads;
  counts.kb_uploaded = user.kb_uploaded;
  counts.kb_downloaded = user.kb_downloaded;
  EncodeFields(kUserRecordLayout, counts, record);
  return record;
}

// The whole file: each record followed by `extension_count` items of 4 bytes
// (0xEE, never interpreted).
inline std::string UserFile(const std::vector<TestUser>& users, std::uint16_t extension_count) {
  std::string file;
  for (const TestUser& user : users) {
    const std::vector<std::byte> record = UserRecordBytes(user);
    file.append(reinterpret_cast<const char*>(record.data()), record.size());
    file.append(kUserExtensionItemSize * extension_count, '\xEE');
  }
  return file;
}

// An ExcludedUsers block with the given slots in order (an empty name makes an
// empty slot); the rest of the block is empty.
inline ExcludedUsersBlock ExcludedBlock(const std::vector<std::string_view>& names) {
  ExcludedUsersBlock block{};
  for (std::size_t slot = 0; slot < names.size(); ++slot) block[slot] = names[slot];
  return block;
}

}  // namespace quorix::testing
