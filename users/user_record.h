// The host's user file "allusers.dat": blocks of one 870-byte UserRecord
// followed by ExtensionCount items of 4 bytes.
#pragma once

#include <array>
#include <cstddef>

#include "records/record_layout.h"
#include "users/ranking.h"

namespace quorix {

inline constexpr std::size_t kUserRecordSize = 870;
inline constexpr std::size_t kUserExtensionItemSize = 4;

// The fields read from a UserRecord, into the RankEntry that ranks the user.
// The name (a length byte, then that many characters) is read whole by
// UserRecordName and cut to the entry's capacity.
inline constexpr std::array<RecordField<RankEntry>, 7> kUserRecordLayout = {{
    Field<RankEntry>("Name", 4, FieldKind::kText, 255, 1, {}),
    Field<RankEntry>("MessagesWritten", 816, FieldKind::kU16, 0, 1,
                     &ArrayElement<&RankEntry::counters, counter::kMessagesWritten, RankEntry>),
    Field<RankEntry>("Uploads", 818, FieldKind::kU16, 0, 1,
                     &ArrayElement<&RankEntry::counters, counter::kUploads, RankEntry>),
    Field<RankEntry>("Downloads", 820, FieldKind::kU16, 0, 1,
                     &ArrayElement<&RankEntry::counters, counter::kDownloads, RankEntry>),
    Field<RankEntry>("TimesCalled", 822, FieldKind::kU16, 0, 1,
                     &ArrayElement<&RankEntry::counters, counter::kTimesCalled, RankEntry>),
    Field<RankEntry>("KbUploaded", 834, FieldKind::kS32, 0, 1, &MemberElements<&RankEntry::kb_uploaded, RankEntry>),
    Field<RankEntry>("KbDownloaded", 838, FieldKind::kS32, 0, 1,
                     &MemberElements<&RankEntry::kb_downloaded, RankEntry>),
}};
static_assert(kUserRecordLayout.back().end() <= kUserRecordSize);

inline constexpr const FieldLayout& kUserNameField = FieldNamed(kUserRecordLayout, "Name");

}  // namespace quorix
