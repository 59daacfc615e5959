// Text forms shared by the two catalogue bulletins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorix {

// The text right-aligned in a field of Length div 2 + 40 characters, which
// centres it on an 80-column line.
std::string Centred(std::string_view text);

// A file's size in kilobytes (size / 1024), unrounded.
double Kilobytes(std::int32_t size);

// The size column: kilobytes rounded to a whole number in five characters
// (wider when needed).
std::string SizeField(std::int32_t size);
void AppendSizeField(std::string& out, std::int32_t size);
// The size column's length, and the column written at `out` (room for 16
// characters); gives the end of what was written.
std::size_t SizeFieldLength(std::int32_t size);
char* PutSizeField(char* out, std::int32_t size);

}  // namespace quorix
