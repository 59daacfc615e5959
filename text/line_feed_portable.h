// Finding a line feed near the start of a text, portably.
#pragma once

#include <cstddef>
#include <cstring>

namespace quorix::line_feed_portable {

// The LF among the first `window` of the n characters at p (window <= n), or
// null. Reads only those n characters.
inline const char* FindWithin(const char* p, std::size_t n, std::size_t window) {
  static_cast<void>(n);
  return static_cast<const char*>(std::memchr(p, '\n', window));
}

}  // namespace quorix::line_feed_portable
