// The tables of a TextSet (text/text_set.h), prepared once from its texts and
// read by every variant of its search.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorix {

struct TextSetTables {
  static constexpr std::size_t kMaxTexts = 32;
  static constexpr std::size_t kPadding = 16;

  // Per bucket of texts (a bit each), the low and high nibbles of their
  // first characters, then of their second ones (any for one-character texts).
  alignas(16) std::array<std::uint8_t, 64> nibbles{};
  bool shuffles = false;                    // the processor has them: nibbles is used
  std::array<std::uint32_t, 256> first{};   // texts starting with the character
  std::array<std::uint32_t, 256> second{};  // texts whose second character it is, and one-character texts
  std::uint32_t single = 0;                 // one-character texts
  std::uint32_t all = 0;
  std::array<std::string, kMaxTexts> texts;
  std::array<std::size_t, kMaxTexts> lengths{};
  // The first sixteen bytes of each text (zeros after a shorter one), and a
  // bit for each of them that counts.
  alignas(16) std::array<std::array<char, kPadding>, kMaxTexts> heads{};
  std::array<std::uint32_t, kMaxTexts> head_bits{};
};

// The searches over a line that every variant provides, each in a namespace
// of its own (text_search_portable, text_search_byte_shuffles), with the
// meaning of TextSet::Occurring:
//   bool Available();  // the processor runs the variant's own steps
//   std::uint32_t Find(const TextSetTables&, std::string_view line);
//   std::uint32_t Find(const TextSetTables&, std::string_view line,
//                      std::array<std::size_t, TextSetTables::kMaxTexts>& first);
//   std::uint32_t FindPadded(const TextSetTables&, std::string_view line,
//                            std::array<std::size_t, TextSetTables::kMaxTexts>& first);
// FindPadded reads up to kPadding bytes past the line and is called only
// when the tables' `shuffles` is set.

}  // namespace quorix
