// A check every record layout table must pass: fields in offset order, none
// overlapping another or reaching past the record, and each accessor holding
// elements of its field's kind, as many as the field has.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "records/record_layout.h"

namespace quorix::testing {

template <typename Record, typename Table>
void ExpectWellFormedLayout(const Table& table, std::size_t record_size) {
  Record record{};
  std::size_t reached = 0;
  for (const RecordField<Record>& field : table) {
    EXPECT_GE(field.offset, reached) << field.name << " overlaps the field before it";
    EXPECT_LE(field.end(), record_size) << field.name << " reaches past the record";
    EXPECT_GE(field.count, 1u) << field.name;
    EXPECT_EQ(field.kind == FieldKind::kText, field.capacity > 0) << field.name;
    EXPECT_TRUE(AccessFitsKind(field, record)) << field.name << ": the accessor does not fit the field";
    reached = field.end();
  }
}

}  // namespace quorix::testing
