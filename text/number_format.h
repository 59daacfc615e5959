// Number and text output into fields of a width: right-aligned by leading
// blanks, never cut. Locale-independent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorix {

// Decimal integer, right-aligned in `width`; longer text is written in full.
std::string FormatInt(std::int64_t value, int width = 0);

// Fixed-point with `decimals` digits after the point (none and no point when 0),
// halves rounded away from zero, the decision taken on the value's first 12
// significant decimal digits; right-aligned in `width`, never cut.
std::string FormatFixed(double value, int width, int decimals);

// Text right-aligned in `width` (blanks before it), never cut.
std::string PadLeft(std::string_view text, int width);

// Text left-aligned in `width` (blanks after it), never cut.
std::string PadRight(std::string_view text, int width);

// Rounds halves away from zero to a whole number, as the progress bars do.
std::int64_t RoundHalfAway(double value);

}  // namespace quorix
