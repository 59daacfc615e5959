// One description per binary record: a table of fields {name, offset, kind,
// capacity, count} and, for each, the accessor of the in-memory value it
// fills. The program decodes and encodes records by walking the table; the
// tools and the test builders address fields by the same table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "records/byte_reader.h"

namespace quorix {

enum class FieldKind {
  kSwitch,      // one byte: 0 off, any other value on
  kAreaSwitch,  // one byte: on only when exactly 1
  kU16,         // unsigned 16-bit
  kS32,         // signed 32-bit
  kU32,         // unsigned 32-bit
  kText,        // length byte and `capacity` characters
};

// Where a field lies inside its record. An array field holds `count`
// elements one after another.
struct FieldLayout {
  std::string_view name;
  std::size_t offset = 0;
  FieldKind kind = FieldKind::kSwitch;
  std::size_t capacity = 0;  // characters of a text; 0 for numbers
  std::size_t count = 1;

  constexpr std::size_t element_size() const {
    switch (kind) {
      case FieldKind::kSwitch:
      case FieldKind::kAreaSwitch: return 1;
      case FieldKind::kU16: return 2;
      case FieldKind::kS32:
      case FieldKind::kU32: return 4;
      case FieldKind::kText: return capacity + 1;
    }
    return 1;
  }
  // Offset of element `index` (0-based) inside the record.
  constexpr std::size_t element_offset(std::size_t index) const { return offset + element_size() * index; }
  constexpr std::size_t end() const { return element_offset(count); }
};

// The in-memory elements that a field fills. A record type leaves a field
// without an accessor (std::monostate) when its code reads that field itself.
template <typename Record>
using FieldAccess =
    std::variant<std::monostate, std::span<std::uint8_t> (*)(Record&), std::span<std::uint16_t> (*)(Record&),
                 std::span<std::int32_t> (*)(Record&), std::span<std::uint32_t> (*)(Record&),
                 std::span<std::string> (*)(Record&)>;

template <typename Record>
struct RecordField : FieldLayout {
  FieldAccess<Record> access;
};

namespace layout_detail {
template <typename T, std::size_t N>
std::span<T> AsSpan(std::array<T, N>& values) {
  return values;
}
template <typename T>
std::span<T> AsSpan(T& value) {
  return std::span<T>(&value, 1);
}
}  // namespace layout_detail

// Accessor of a member: a single value or a whole std::array.
template <auto Member, typename Record>
auto MemberElements(Record& record) {
  return layout_detail::AsSpan(record.*Member);
}

// Accessor of one element of a std::array member.
template <auto Member, std::size_t Index, typename Record>
auto ArrayElement(Record& record) {
  return std::span(&(record.*Member)[Index], 1);
}

// A record field, for the tables.
template <typename Record>
constexpr RecordField<Record> Field(std::string_view name, std::size_t offset, FieldKind kind,
                                    std::size_t capacity, std::size_t count, FieldAccess<Record> access) {
  RecordField<Record> field;
  field.name = name;
  field.offset = offset;
  field.kind = kind;
  field.capacity = capacity;
  field.count = count;
  field.access = access;
  return field;
}

// The field of that name; naming a field the table does not hold fails to
// compile where the call is a constant expression and throws otherwise.
template <typename Table>
constexpr const auto& FieldNamed(const Table& table, std::string_view name) {
  for (const auto& field : table) {
    if (field.name == name) return field;
  }
  throw std::invalid_argument("no such record field");
}

// The field of that name, or nothing.
template <typename Table>
constexpr const FieldLayout* FindFieldNamed(const Table& table, std::string_view name) {
  for (const auto& field : table) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

namespace layout_detail {
inline void ReadElement(const ByteReader& reader, const FieldLayout&, std::size_t at, std::uint8_t& value) {
  value = reader.U8(at);
}
inline void ReadElement(const ByteReader& reader, const FieldLayout&, std::size_t at, std::uint16_t& value) {
  value = reader.U16(at);
}
inline void ReadElement(const ByteReader& reader, const FieldLayout&, std::size_t at, std::int32_t& value) {
  value = reader.S32(at);
}
inline void ReadElement(const ByteReader& reader, const FieldLayout&, std::size_t at, std::uint32_t& value) {
  value = reader.U32(at);
}
inline void ReadElement(const ByteReader& reader, const FieldLayout& field, std::size_t at, std::string& value) {
  value = reader.PString(at, field.capacity);
}

inline void CheckRoom(std::span<std::byte> bytes, std::size_t at, std::size_t size) {
  if (at > bytes.size() || size > bytes.size() - at) throw std::out_of_range("record field beyond the record");
}
inline void WriteElement(std::span<std::byte> bytes, const FieldLayout&, std::size_t at, std::uint8_t value) {
  CheckRoom(bytes, at, 1);
  bytes[at] = std::byte{value};
}
inline void WriteElement(std::span<std::byte> bytes, const FieldLayout&, std::size_t at, std::uint16_t value) {
  PutU16(bytes, at, value);
}
inline void WriteElement(std::span<std::byte> bytes, const FieldLayout&, std::size_t at, std::int32_t value) {
  PutS32(bytes, at, value);
}
inline void WriteElement(std::span<std::byte> bytes, const FieldLayout&, std::size_t at, std::uint32_t value) {
  PutU32(bytes, at, value);
}
inline void WriteElement(std::span<std::byte> bytes, const FieldLayout& field, std::size_t at,
                         const std::string& value) {
  PutPString(bytes, at, field.capacity, value);
}
}  // namespace layout_detail

// Calls visit(field, offset, element) for every element that a field's
// accessor reaches, field by field in table order.
template <typename Record, typename Table, typename Visit>
void ForEachElement(const Table& table, Record& record, Visit visit) {
  for (const RecordField<Record>& field : table) {
    std::visit(
        [&](auto access) {
          if constexpr (!std::is_same_v<decltype(access), std::monostate>) {
            const auto elements = access(record);
            for (std::size_t i = 0; i < elements.size() && i < field.count; ++i) {
              visit(field, field.element_offset(i), elements[i]);
            }
          }
        },
        field.access);
  }
}

// Fills every field that has an accessor from the bytes (the reader's rules
// for bytes that are missing apply).
template <typename Record, typename Table>
void DecodeFields(const Table& table, const ByteReader& reader, Record& record) {
  ForEachElement(table, record, [&](const FieldLayout& field, std::size_t at, auto& element) {
    layout_detail::ReadElement(reader, field, at, element);
  });
}

// Stores every field that has an accessor into the bytes; a text leaves the
// bytes behind its characters as they were.
template <typename Record, typename Table>
void EncodeFields(const Table& table, const Record& record, std::span<std::byte> bytes) {
  // The accessors give writable elements; here they are only read.
  ForEachElement(table, const_cast<Record&>(record), [&](const FieldLayout& field, std::size_t at, const auto& element) {
    layout_detail::WriteElement(bytes, field, at, element);
  });
}

// True when the field's accessor holds elements of the kind's type and
// reaches exactly `count` of them (a field without an accessor always fits).
template <typename Record>
bool AccessFitsKind(const RecordField<Record>& field, Record& record) {
  return std::visit(
      [&](auto access) {
        if constexpr (std::is_same_v<decltype(access), std::monostate>) {
          return true;
        } else {
          using Element = typename decltype(access(record))::value_type;
          bool type_fits = false;
          switch (field.kind) {
            case FieldKind::kSwitch:
            case FieldKind::kAreaSwitch: type_fits = std::is_same_v<Element, std::uint8_t>; break;
            case FieldKind::kU16: type_fits = std::is_same_v<Element, std::uint16_t>; break;
            case FieldKind::kS32: type_fits = std::is_same_v<Element, std::int32_t>; break;
            case FieldKind::kU32: type_fits = std::is_same_v<Element, std::uint32_t>; break;
            case FieldKind::kText: type_fits = std::is_same_v<Element, std::string>; break;
          }
          return type_fits && access(record).size() == field.count;
        }
      },
      field.access);
}

}  // namespace quorix
