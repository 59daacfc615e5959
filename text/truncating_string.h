// Short strings of a fixed capacity that take any text: every store keeps the
// first Capacity characters, as a store into a short string does. Unlike
// FixedString (text/fixed_string.h), whose cut is asked for by name, these
// convert from text and compare with it directly, for fields filled often.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace quorix {

template <std::size_t Capacity>
class TruncatingString {
  static_assert(Capacity <= 255, "a length byte holds at most 255");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  TruncatingString() = default;
  TruncatingString(std::string_view text) { Assign(text); }                               // NOLINT: filled from text
  TruncatingString(const char* text) : TruncatingString(std::string_view(text)) {}         // NOLINT
  TruncatingString(const std::string& text) : TruncatingString(std::string_view(text)) {}  // NOLINT

  // Stores text in place, cut to the capacity.
  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    if (length_ > 0) std::memcpy(chars_.data(), text.data(), length_);
  }

  std::string_view view() const { return {chars_.data(), length_}; }
  std::size_t size() const { return length_; }

  friend bool operator==(const TruncatingString& a, const TruncatingString& b) { return a.view() == b.view(); }
  // Compared with text as it is, not cut to the capacity first.
  friend bool operator==(const TruncatingString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const TruncatingString& a, const char* b) { return a.view() == std::string_view(b); }
  friend bool operator==(const TruncatingString& a, const std::string& b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const TruncatingString& field) { return out << field.view(); }

 private:
  std::array<char, Capacity> chars_{};
  std::uint8_t length_ = 0;
};

}  // namespace quorix
