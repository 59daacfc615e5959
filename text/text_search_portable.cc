/*
 * Runs the shared search with a step that rules out no position, so the tables of first and second
 * characters alone pick the texts to compare.
 */
#include "text/text_search_portable.h"

#include "text/text_set_find.h"

namespace quorix::text_search_portable {

namespace {

// The size can be ignored because the shared search masks off positions past the last pair.
std::uint32_t EveryPosition(const unsigned char*, std::size_t, std::size_t) { return 0xFFFFu; }

}  // namespace

bool Available() { return false; }  // no steps of its own: padded lines are searched as any other

std::uint32_t Find(const TextSetTables& tables, std::string_view line) {
  return text_set_find::Find<false>(tables, line, nullptr, EveryPosition);
}

std::uint32_t Find(const TextSetTables& tables, std::string_view line,
                   std::array<std::size_t, TextSetTables::kMaxTexts>& first) {
  return text_set_find::Find<true>(tables, line, &first, EveryPosition);
}

// Reads nothing past the line, even though the padding would allow it.
std::uint32_t FindPadded(const TextSetTables& tables, std::string_view line,
                         std::array<std::size_t, TextSetTables::kMaxTexts>& first) {
  return text_set_find::Find<true>(tables, line, &first, EveryPosition);
}

}  // namespace quorix::text_search_portable
