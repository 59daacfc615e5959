#include "catalogue/catalogue_format.h"

#include "common/number_format.h"

namespace quorix {

std::string Centred(std::string_view text) {
  return PadLeft(text, static_cast<int>(text.size() / 2) + 40);
}

double Kilobytes(std::int32_t size) { return static_cast<double>(size) / 1024.0; }

std::string SizeField(std::int32_t size) { return FormatFixed(Kilobytes(size), 5, 0); }

}  // namespace quorix
