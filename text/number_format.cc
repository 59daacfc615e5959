#include "text/number_format.h"

#include <algorithm>
#include <array>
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
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The decimal digits of a finite, non-zero magnitude, correctly rounded to
// `precision` + 1 significant digits, and the power of ten of the first one.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
};

DecimalDigits Digits(double magnitude, int precision) {
  std::array<char, 840> buffer;  // room for the longest: a subnormal's 806 digits
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                 std::chars_format::scientific, precision);
  (void)ec;
  const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const auto e_pos = text.find('e');
  DecimalDigits result;
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') result.digits.push_back(c);
  }
  std::from_chars(text.data() + e_pos + 1 + (text[e_pos + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  result.exponent);
  return result;
}

// Enough digits to write the magnitude exactly: a double m * 2^-k has at most
// 17 + k * log10(5) significant digits.
int ExactPrecision(double magnitude) {
  int binary_exponent = 0;
  (void)std::frexp(magnitude, &binary_exponent);
  const int fraction_bits = std::max(0, 53 - binary_exponent);
  return 17 + (fraction_bits * 7 + 9) / 10;
}

// Keeps the first `count` digits, rounding the cut half away from zero; a
// carry out of the top raises the exponent.
void RoundDigitsHalfAway(DecimalDigits& value, std::size_t count) {
  if (value.digits.size() <= count) return;
  const bool round_up = value.digits[count] >= '5';
  value.digits.resize(count);
  if (!round_up) return;
  IncrementDigits(value.digits);
  if (value.digits.size() > count) {
    value.digits.pop_back();
    ++value.exponent;
  }
}

constexpr std::size_t kSignificantDigits = 12;

}  // namespace

std::string FormatFixed(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  const bool negative = std::signbit(value) && value != 0.0;
  const double magnitude = std::fabs(value);
  if (!std::isfinite(magnitude)) return PadLeft(std::isnan(value) ? "NAN" : (negative ? "-INF" : "INF"), width);

  std::string scaled;  // the value times 10^decimals, as whole decimal digits
  if (magnitude != 0.0) {
    // First the cut to 12 significant digits, then the cut to the decimals,
    // each rounding halves away from zero. 17 digits decide the first cut
    // unless they read as a half (...50000), which may be an exact tie: then
    // the exact digits decide.
    DecimalDigits significant = Digits(magnitude, 16);
    if (significant.digits.compare(kSignificantDigits, 5, "50000") == 0) {
      significant = Digits(magnitude, ExactPrecision(magnitude));
    }
    RoundDigitsHalfAway(significant, kSignificantDigits);
    const std::string& digits = significant.digits;
    // Digits kept: those down to 10^-decimals.
    const long kept = static_cast<long>(significant.exponent) + 1 + decimals;
    if (kept >= static_cast<long>(digits.size())) {
      scaled = digits + std::string(static_cast<std::size_t>(kept) - digits.size(), '0');
    } else if (kept >= 0) {
      scaled = digits.substr(0, static_cast<std::size_t>(kept));
      if (digits[static_cast<std::size_t>(kept)] >= '5') IncrementDigits(scaled);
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
