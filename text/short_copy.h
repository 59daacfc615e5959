// Copying a few bytes (a line's tail, a field of a fixed-width line) with
// fixed-size copies, which the compiler makes plain moves instead of a call.
#pragma once

#include <cstddef>
#include <cstring>

namespace quorix {

// Copies n <= 32 bytes; the second copy of a pair may overlap the first.
inline void CopyShort(void* to, const void* from, std::size_t n) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  if (n >= 16) {
    std::memcpy(out, in, 16);
    std::memcpy(out + n - 16, in + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
  }
}

}  // namespace quorix
