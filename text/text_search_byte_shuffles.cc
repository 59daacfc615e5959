#include "text/text_search_byte_shuffles.h"

#include <immintrin.h>

#include <bit>

#include "text/short_copy.h"
#include "text/text_set_find.h"

namespace quorix::text_search_byte_shuffles {

namespace {

using text_set_find::kBlock;
using text_set_find::SameBytes;

// Per character, the buckets whose nibble tables hold both its nibbles.
__attribute__((target("ssse3"))) __m128i BucketBits(__m128i chars, const std::uint8_t* low, const std::uint8_t* high) {
  const __m128i low_bits = _mm_set1_epi8(0x0F);
  const __m128i lows = _mm_and_si128(chars, low_bits);
  const __m128i highs = _mm_and_si128(_mm_srli_epi16(chars, 4), low_bits);
  return _mm_and_si128(_mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(low)), lows),
                       _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(high)), highs));
}

// Bit j set when the character in lane j and the next one (in lane j of
// `next`) have their nibbles in a common bucket.
__attribute__((target("ssse3"))) std::uint32_t MayStartAt(const std::uint8_t* nibbles, __m128i here, __m128i next) {
  const __m128i buckets =
      _mm_and_si128(BucketBits(here, nibbles, nibbles + 16), BucketBits(next, nibbles + 32, nibbles + 48));
  const int none = _mm_movemask_epi8(_mm_cmpeq_epi8(buckets, _mm_setzero_si128()));
  return ~static_cast<std::uint32_t>(none) & 0xFFFFu;
}
// Bit j set when position base + j may start a text of some bucket: the
// nibbles of its character and of the next one are both among the bucket's.
// Reads nothing outside the size characters; positions past them give
// bits the caller drops.
__attribute__((target("ssse3"))) std::uint32_t MayStartTexts(const std::uint8_t* nibbles, const unsigned char* chars,
                                                              std::size_t size, std::size_t base) {
  __m128i here;
  __m128i next;
  if (base + kBlock + 1 <= size) {
    here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + base));
    next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + base + 1));
  } else if (size >= kBlock + 1) {
    // The last block: the sixteen positions before the last character, of
    // which those before base were looked at already.
    const std::size_t from = size - kBlock - 1;
    here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + from));
    next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + from + 1));
    return MayStartAt(nibbles, here, next) >> (base - from);
  } else {
    // A short text: copied into a block of zeros, with a few word copies.
    alignas(16) unsigned char tail[2 * kBlock] = {};
    CopyShort(tail, chars, size);
    here = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
    next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + 1));
  }
  return MayStartAt(nibbles, here, next);
}

// The shuffles' step where the processor has them, every position where not.
template <bool kPositions>
std::uint32_t FindTexts(const TextSetTables& tables, std::string_view line,
                        std::array<std::size_t, TextSetTables::kMaxTexts>* first) {
  return text_set_find::Find<kPositions>(
      tables, line, first, [&tables](const unsigned char* chars, std::size_t size, std::size_t base) {
        return tables.shuffles ? MayStartTexts(tables.nibbles.data(), chars, size, base) : 0xFFFFu;
      });
}

}  // namespace

bool Available() { return __builtin_cpu_supports("ssse3") != 0; }

std::uint32_t Find(const TextSetTables& tables, std::string_view line) {
  return FindTexts<false>(tables, line, nullptr);
}

std::uint32_t Find(const TextSetTables& tables, std::string_view line,
                   std::array<std::size_t, TextSetTables::kMaxTexts>& first) {
  return FindTexts<true>(tables, line, &first);
}

__attribute__((target("ssse3"))) std::uint32_t FindPadded(const TextSetTables& tables, std::string_view line,
                                                          std::array<std::size_t, TextSetTables::kMaxTexts>& first) {
  const auto* chars = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t size = line.size();
  if (size == 0 || tables.all == 0) return 0;
  const auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
  std::uint32_t found = 0;
  // Positions followed by a character, sixteen at a time: the loads reach at
  // most fifteen bytes past the line, into its padding.
  const std::size_t pairs = size - 1;
  for (std::size_t base = 0; base < pairs; base += kBlock) {
    std::uint32_t may_start = MayStartAt(tables.nibbles.data(), load(chars + base), load(chars + base + 1));
    if (pairs - base < kBlock) may_start &= (std::uint32_t{1} << (pairs - base)) - 1;
    while (may_start != 0) {
      const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(may_start));
      may_start &= may_start - 1;
      std::uint32_t candidates = tables.first[chars[i]] & tables.second[chars[i + 1]] & ~found;
      if (candidates == 0) continue;
      const __m128i here = load(chars + i);
      while (candidates != 0) {
        const auto k = static_cast<std::size_t>(std::countr_zero(candidates));
        candidates &= candidates - 1;
        const std::size_t length = tables.lengths[k];
        if (length > size - i) continue;
        const auto same =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, load(tables.heads[k].data()))));
        if ((same & tables.head_bits[k]) != tables.head_bits[k]) continue;
        if (length > TextSetTables::kPadding &&
            !SameBytes(chars + i + TextSetTables::kPadding, tables.texts[k].data() + TextSetTables::kPadding,
                       length - TextSetTables::kPadding)) {
          continue;
        }
        found |= std::uint32_t{1} << k;
        first[k] = i;
      }
      if (found == tables.all) return found;
    }
  }
  // The last character can only be a one-character text.
  const std::uint32_t last = tables.first[chars[pairs]] & tables.single & ~found;
  for (std::uint32_t rest = last; rest != 0; rest &= rest - 1) {
    first[static_cast<std::size_t>(std::countr_zero(rest))] = pairs;
  }
  return found | last;
}

}  // namespace quorix::text_search_byte_shuffles
