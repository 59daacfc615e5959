/*
 * Fills the search tables once, giving each text the bit of its index, so a skipped empty text
 * leaves a gap and the later texts keep their numbers.
 */
#include "text/text_set.h"

#include <algorithm>
#include <cstring>

namespace quorix {

TextSet::TextSet(std::span<const std::string_view> texts) {
  std::size_t next_bucket = 0;
  for (std::size_t i = 0; i < texts.size() && i < kMaxTexts; ++i) {
    const std::string_view text = texts[i];
    if (text.empty()) continue;
    const std::uint32_t bit = std::uint32_t{1} << i;
    tables_.texts[i] = std::string(text);
    tables_.lengths[i] = text.size();
    tables_.all |= bit;
    const std::size_t head = std::min(text.size(), kPadding);
    std::memcpy(tables_.heads[i].data(), text.data(), head);
    // A text of 3 characters gives binary 111, and one of 16 or more gives 0xFFFF.
    tables_.head_bits[i] = (std::uint32_t{1} << head) - 1;
    const auto c1 = static_cast<unsigned char>(text[0]);
    tables_.first[c1] |= bit;
    // One-character texts share the last bucket, whose second characters are
    // any; the others take the rest in turn.
    const std::size_t bucket = text.size() == 1 ? 7 : next_bucket++ % 7;
    const auto bucket_bit = static_cast<std::uint8_t>(1u << bucket);
    // For a text starting with A (0x41), the bucket is marked in entry 1 for the low nibble and in
    // entry 16 + 4 for the high one.
    tables_.nibbles[c1 & 15u] |= bucket_bit;
    tables_.nibbles[16 + (c1 >> 4)] |= bucket_bit;
    if (text.size() == 1) {
      tables_.single |= bit;
      for (std::uint32_t& second : tables_.second) second |= bit;
      for (std::size_t n = 32; n < 64; ++n) tables_.nibbles[n] |= bucket_bit;
    } else {
      const auto c2 = static_cast<unsigned char>(text[1]);
      tables_.second[c2] |= bit;
      tables_.nibbles[32 + (c2 & 15u)] |= bucket_bit;
      tables_.nibbles[48 + (c2 >> 4)] |= bucket_bit;
    }
  }
  tables_.shuffles = text_search::Available();
}

}  // namespace quorix
