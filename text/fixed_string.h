// Short strings of a fixed capacity, as the host's records store them: a length
// byte and up to Capacity characters of code page 437.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorix {

template <std::size_t Capacity>
class FixedString {
  static_assert(Capacity <= 255, "a length byte holds at most 255");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  FixedString() = default;

  // Keeps the first Capacity characters of a longer value, as a store into a
  // short string does.
  static FixedString Truncated(std::string_view text) {
    FixedString result;
    result.length_ = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    // cppcheck-suppress [danglingTemporaryLifetime, invalidLifetime] ; copies into the result's own array
    std::copy_n(text.begin(), result.length_, result.chars_.begin());
    return result;
  }

  std::string_view view() const { return {chars_.data(), length_}; }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }

  friend bool operator==(const FixedString& a, const FixedString& b) { return a.view() == b.view(); }

 private:
  std::array<char, Capacity> chars_{};
  std::uint8_t length_ = 0;
};

// The first `capacity` characters of text: the explicit cut of a value stored
// into a short string.
inline std::string CutTo(std::string_view text, std::size_t capacity) {
  return std::string(text.substr(0, std::min(text.size(), capacity)));
}

// Upper-cases a to z only; every other byte, accented letters included, stays.
inline std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return result;
}

// Lower-cases A to Z only, as AsciiUpper upper-cases.
inline std::string AsciiLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return result;
}

}  // namespace quorix
