// The host's user file "allusers.dat": blocks of one 870-byte UserRecord
// followed by ExtensionCount items of 4 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <variant>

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

namespace user_record_detail {
// Field `Index` of the layout into the entry. The table is known when
// compiling, so each accessor is a direct call the compiler can inline: the
// scan decodes every counted user, and a walk of the table at run time (a
// visit and an indirect call per field) would cost more than the rest of the
// user's take-up.
template <std::size_t Index>
void DecodeField(const ByteReader& record, RankEntry& entry) {
  constexpr const RecordField<RankEntry>& field = kUserRecordLayout[Index];
  constexpr std::size_t kAccess = field.access.index();
  if constexpr (kAccess != 0) {
    constexpr auto access = std::get<kAccess>(field.access);
    const auto elements = access(entry);
    for (std::size_t i = 0; i < elements.size() && i < field.count; ++i) {
      layout_detail::ReadElement(record, field, field.element_offset(i), elements[i]);
    }
  }
}

template <std::size_t... Index>
void DecodeFields(const ByteReader& record, RankEntry& entry, std::index_sequence<Index...>) {
  (DecodeField<Index>(record, entry), ...);
}
}  // namespace user_record_detail

// The counts of a UserRecord into the entry, field by field as the layout
// table has them; the name is left as it is.
inline void DecodeRankCounts(const ByteReader& record, RankEntry& entry) {
  user_record_detail::DecodeFields(record, entry, std::make_index_sequence<kUserRecordLayout.size()>());
}

}  // namespace quorix
