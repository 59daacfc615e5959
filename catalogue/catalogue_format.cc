#include "catalogue/catalogue_format.h"

#include <charconv>

#include "common/number_format.h"

namespace quorix {

std::string Centred(std::string_view text) {
  return PadLeft(text, static_cast<int>(text.size() / 2) + 40);
}

double Kilobytes(std::int32_t size) { return static_cast<double>(size) / 1024.0; }

// The same text as FormatFixed(Kilobytes(size), 5, 0), in integers: size / 1024
// is exact in a double with at most ten binary places and seven integer
// digits, so no fraction but a half lies within 10^-5 of one, and rounding to
// twelve significant digits first never moves it across one. Halves round away from zero, and any
// negative size keeps its sign ("-0").
void AppendSizeField(std::string& out, std::int32_t size) {
  const std::int64_t magnitude = size < 0 ? -static_cast<std::int64_t>(size) : size;
  char text[16];
  char* const digits = text + 1;
  char* const end = std::to_chars(digits, text + sizeof text, (magnitude + 512) / 1024).ptr;
  char* begin = digits;
  if (size < 0) *--begin = '-';
  const auto length = static_cast<std::size_t>(end - begin);
  if (length < 5) out.append(5 - length, ' ');
  out.append(begin, length);
}

std::string SizeField(std::int32_t size) {
  std::string field;
  AppendSizeField(field, size);
  return field;
}

}  // namespace quorix
