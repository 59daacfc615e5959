// Finding a line feed near the start of a text, sixteen characters at a time
// with SSE2 (every x86-64 processor has it).
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstddef>

namespace quorix::line_feed_sse2 {

// The LF among the first `window` of the n characters at p (window <= n), or
// null. Reads only those n characters: whole blocks of sixteen while they
// fit, then one at a time.
inline const char* FindWithin(const char* p, std::size_t n, std::size_t window) {
  std::size_t i = 0;
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i < window && i + 16 <= n; i += 16) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, lf)));
    if (found != 0) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(found));
      return at < window ? p + at : nullptr;
    }
  }
  for (; i < window; ++i) {
    if (p[i] == '\n') return p + i;
  }
  return nullptr;
}

}  // namespace quorix::line_feed_sse2
