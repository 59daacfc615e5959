#include "catalogue/catalogue_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "text/number_format.h"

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
namespace {

// The size column's text without its leading blanks, ending at `end`.
struct SizeText {
  char text[16];
  char* begin;
  char* end;
};

void MakeSizeText(SizeText& out, std::int32_t size) {
  const std::int64_t magnitude = size < 0 ? -static_cast<std::int64_t>(size) : size;
  char* const digits = out.text + 1;
  out.end = std::to_chars(digits, out.text + sizeof out.text, (magnitude + 512) / 1024).ptr;
  out.begin = digits;
  if (size < 0) *--out.begin = '-';
}

}  // namespace

void AppendSizeField(std::string& out, std::int32_t size) {
  SizeText text;
  MakeSizeText(text, size);
  const auto length = static_cast<std::size_t>(text.end - text.begin);
  if (length < 5) out.append(5 - length, ' ');
  out.append(text.begin, length);
}

std::size_t SizeFieldLength(std::int32_t size) {
  const std::int64_t magnitude = size < 0 ? -static_cast<std::int64_t>(size) : size;
  std::int64_t kilobytes = (magnitude + 512) / 1024;
  std::size_t length = size < 0 ? 2 : 1;
  while (kilobytes >= 10) {
    kilobytes /= 10;
    ++length;
  }
  return std::max<std::size_t>(length, 5);
}

char* PutSizeField(char* out, std::int32_t size) {
  SizeText text;
  MakeSizeText(text, size);
  const auto length = static_cast<std::size_t>(text.end - text.begin);
  for (std::size_t i = length; i < 5; ++i) *out++ = ' ';
  std::memcpy(out, text.begin, length);
  return out + length;
}

std::string SizeField(std::int32_t size) {
  std::string field;
  AppendSizeField(field, size);
  return field;
}

}  // namespace quorix
