/*
 * Turns numbers into text for columns of a given width. Both number formatters end in PadLeft, so
 * a value wider than its column is printed in full and pushes the line out instead of being cut.
 * FormatFixed rounds on decimal digits, not on the binary value.
 */
#include "common/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quorix {

std::string PadLeft(std::string_view text, int width) {
  std::string result;
  if (width > static_cast<int>(text.size())) result.assign(width - text.size(), ' ');
  result.append(text);
  return result;
}

std::string PadRight(std::string_view text, int width) {
  std::string result(text);
  if (width > static_cast<int>(text.size())) result.append(width - text.size(), ' ');
  return result;
}

std::string FormatInt(std::int64_t value, int width) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return PadLeft(std::string_view(buffer, end - buffer), width);
}

namespace {

// Adds one to a string of decimal digits, growing it on a carry out of the top.
void IncrementDigits(std::string& digits) {
  // A 9 turns to 0 and carries on to the left: "199" becomes "200". Only "99" or an empty string
  // reaches the insert, giving "100" and "1".
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::string FormatFixed(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  const bool negative = std::signbit(value) && value != 0.0;
  const double magnitude = std::fabs(value);
  if (!std::isfinite(magnitude)) return PadLeft(std::isnan(value) ? "NAN" : (negative ? "-INF" : "INF"), width);

  // The value to 12 significant digits, correctly rounded: d.ddddddddddde+XX.
  std::string scaled;  // the value times 10^decimals, as whole decimal digits
  if (magnitude != 0.0) {
    char buffer[40];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                   std::chars_format::scientific, 11);
    (void)ec;
    std::string_view text(buffer, end - buffer);
    const auto e_pos = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e_pos)) {
      if (c != '.') digits.push_back(c);
    }
    const int exponent = std::atoi(std::string(text.substr(e_pos + 1)).c_str());
    // Digits kept: those down to 10^-decimals.
    const long kept = static_cast<long>(exponent) + 1 + decimals;
    // With 2 decimals, 2.345 has exponent 0 and keeps 3 digits, "234"; the next digit is 5, so it
    // becomes "235" and prints as 2.35. Beyond the 12 digits held, zeros fill up.
    if (kept >= static_cast<long>(digits.size())) {
      scaled = digits + std::string(kept - digits.size(), '0');
    } else if (kept >= 0) {
      scaled = digits.substr(0, kept);
      // With nothing kept the first digit still decides: at 2 decimals 0.006 rounds up to "1",
      // printed 0.01, while 0.004 leaves the string empty and prints 0.00.
      if (digits[kept] >= '5') IncrementDigits(scaled);
    }
  }
  if (scaled.empty()) scaled.push_back('0');
  // At least one integer digit before the point.
  const std::size_t digits = std::max(scaled.size(), static_cast<std::size_t>(decimals) + 1);
  const std::size_t leading_zeros = digits - scaled.size();
  const std::size_t integer_digits = digits - static_cast<std::size_t>(decimals);
  std::string text;
  text.reserve(digits + 2);
  if (negative) text.push_back('-');
  for (std::size_t i = 0; i < digits; ++i) {
    if (i == integer_digits) text.push_back('.');
    text.push_back(i < leading_zeros ? '0' : scaled[i - leading_zeros]);
  }
  return PadLeft(text, width);
}

std::int64_t RoundHalfAway(double value) { return static_cast<std::int64_t>(std::llround(value)); }

}  // namespace quorix
