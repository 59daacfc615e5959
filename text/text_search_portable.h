// The portable search of a TextSet: every position is looked at, and a
// padded line is searched as any other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/text_set_tables.h"

namespace quorix::text_search_portable {

bool Available();
std::uint32_t Find(const TextSetTables& tables, std::string_view line);
std::uint32_t Find(const TextSetTables& tables, std::string_view line,
                   std::array<std::size_t, TextSetTables::kMaxTexts>& first);
std::uint32_t FindPadded(const TextSetTables& tables, std::string_view line,
                         std::array<std::size_t, TextSetTables::kMaxTexts>& first);

}  // namespace quorix::text_search_portable
