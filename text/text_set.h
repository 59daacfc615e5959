// A set of up to 32 texts and which of them occur in a line, found in one
// pass over the line: a position is compared only with the texts whose first
// two characters stand there. Where the processor has byte shuffles, sixteen
// positions at a time are sorted out by the nibbles of their two characters
// first. An empty text never occurs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/text_set_tables.h"
// The build's choice of search for the processor: text_search::Find and
// text_search::FindPadded.
#include "quorix_text_search.h"

namespace quorix {

class TextSet {
 public:
  static constexpr std::size_t kMaxTexts = TextSetTables::kMaxTexts;
  // What a padded line is followed by in memory: bytes that may be read,
  // whatever they hold.
  static constexpr std::size_t kPadding = TextSetTables::kPadding;

  // Texts beyond the 32nd are left out.
  explicit TextSet(std::span<const std::string_view> texts);

  // Bit i is set when texts[i] occurs in the line.
  std::uint32_t Occurring(std::string_view line) const { return text_search::Find(tables_, line); }
  // As Occurring, and first[i] is the 0-based position of the first
  // occurrence of texts[i] for every bit set (the others are left as they are).
  // With `padded`, the line is followed by kPadding bytes that may be read.
  std::uint32_t Occurring(std::string_view line, std::array<std::size_t, kMaxTexts>& first,
                          bool padded = false) const {
    if (padded && tables_.shuffles) return text_search::FindPadded(tables_, line, first);
    return text_search::Find(tables_, line, first);
  }

  // What the searches read, for a search of another variant.
  const TextSetTables& tables() const { return tables_; }

 private:
  TextSetTables tables_;
};

}  // namespace quorix
