// The search of a TextSet that every variant shares: positions sixteen at a
// time, each narrowed by what the variant's step tells of them first. Only
// the variants' files include this.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/text_set_tables.h"

namespace quorix::text_set_find {

constexpr std::size_t kBlock = 16;  // positions sorted out at a time

// Whether the `length` bytes at a and at b agree, compared a word at a time;
// the last word may overlap the one before it. Reads only those bytes.
inline bool SameBytes(const unsigned char* a, const char* b, std::size_t length) {
  const auto differ = [&](std::size_t at, auto word) {
    decltype(word) x = 0;
    decltype(word) y = 0;
    std::memcpy(&x, a + at, sizeof word);
    std::memcpy(&y, b + at, sizeof word);
    return x != y;
  };
  if (length >= 8) {
    for (std::size_t at = 0; at + 8 < length; at += 8) {
      if (differ(at, std::uint64_t{})) return false;
    }
    return !differ(length - 8, std::uint64_t{});
  }
  if (length >= 4) return !differ(0, std::uint32_t{}) && !differ(length - 4, std::uint32_t{});
  if (length >= 2) return !differ(0, std::uint16_t{}) && !differ(length - 2, std::uint16_t{});
  return length == 0 || a[0] == static_cast<unsigned char>(b[0]);
}

// The texts occurring in the line, and with kPositions their first
// positions. may_start(chars, size, base) gives a bit j for each position
// base + j that may start a text (a bit too many is harmless; positions
// past the line are dropped here).
template <bool kPositions, class MayStart>
std::uint32_t Find(const TextSetTables& tables, std::string_view line,
                   std::array<std::size_t, TextSetTables::kMaxTexts>* first, MayStart may_start) {
  const auto* chars = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t size = line.size();
  if (size == 0 || tables.all == 0) return 0;
  std::uint32_t found = 0;

  // Compares the texts that may start at position i (candidates: their first
  // two characters agree) with the line; true when every text is found.
  const auto check = [&](std::size_t i, std::uint32_t candidates) {
    candidates &= ~found;
    while (candidates != 0) {
      const int k = std::countr_zero(candidates);
      candidates &= candidates - 1;
      const std::string& text = tables.texts[static_cast<std::size_t>(k)];
      if (text.size() > size - i || !SameBytes(chars + i, text.data(), text.size())) continue;
      found |= std::uint32_t{1} << k;
      if constexpr (kPositions) (*first)[static_cast<std::size_t>(k)] = i;
    }
    return found == tables.all;
  };
  const auto candidates_at = [&](std::size_t i) { return tables.first[chars[i]] & tables.second[chars[i + 1]]; };

  // Positions followed by a character, sixteen at a time: most start no text.
  const std::size_t pairs = size - 1;
  for (std::size_t base = 0; base < pairs; base += kBlock) {
    std::uint32_t starts = may_start(chars, size, base);
    if (pairs - base < kBlock) starts &= (std::uint32_t{1} << (pairs - base)) - 1;
    while (starts != 0) {
      const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(starts));
      starts &= starts - 1;
      const std::uint32_t candidates = candidates_at(i);
      if (candidates != 0 && check(i, candidates)) return found;
    }
  }
  // The last character can only be a one-character text.
  check(pairs, tables.first[chars[pairs]] & tables.single);
  return found;
}

}  // namespace quorix::text_set_find
