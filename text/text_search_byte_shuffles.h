// The search of a TextSet with the x86-64 byte shuffles (SSSE3, looked for
// when the program runs): sixteen positions at a time are sorted out by the
// nibbles of their two characters first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/text_set_tables.h"

namespace quorix::text_search_byte_shuffles {

bool Available();
std::uint32_t Find(const TextSetTables& tables, std::string_view line);
std::uint32_t Find(const TextSetTables& tables, std::string_view line,
                   std::array<std::size_t, TextSetTables::kMaxTexts>& first);
std::uint32_t FindPadded(const TextSetTables& tables, std::string_view line,
                         std::array<std::size_t, TextSetTables::kMaxTexts>& first);

}  // namespace quorix::text_search_byte_shuffles
