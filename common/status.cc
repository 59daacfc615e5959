/*
 * Puts a DosError into one line of text for the user. Describe joins the parts that are filled in
 * and brings them all to UTF-8: path and detail are converted from code page 437, while the host
 * path is already host text and is only filtered by SafeHostText.
 */
#include "common/status.h"

#include "common/cp437.h"

namespace quorix {

namespace {

// Host text (normally UTF-8) made safe for a terminal: well-formed printable
// characters pass, every other byte (controls, C1 controls, malformed or
// overlong sequences) is shown as its code page 437 glyph.
std::string SafeHostText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the sequence; 0 marks a byte that cannot start one, such
    // as a stray continuation byte.
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4 : 0;
    char32_t code_point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool well_formed = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; well_formed && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      well_formed = (next & 0xC0) == 0x80;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length. The bytes C0 AF decode to 0x2F, below the
    // 0x80 required for two bytes, so they are rejected as overlong. The surrogates D800 to DFFF
    // are refused as well.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    well_formed = well_formed && code_point >= kSmallest[length] && code_point <= 0x10FFFF &&
                  (code_point < 0xD800 || code_point > 0xDFFF);
    const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
    if (well_formed && !control) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      AppendUtf8(out, Cp437ToUnicode(lead));
      // Only the lead byte is used up, so the bytes after it are examined afresh and a good
      // character following a broken one is kept.
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string_view DosErrorMeaning(int code) {
  switch (code) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kInvalidFileHandle: return "invalid file handle";
    case kSharingViolation: return "sharing violation";
    case kReadBeyondEnd: return "read beyond end of file";
    case kDiskWriteError: return "disk write error";
    case kFileNotOpen: return "file not open";
    case kScreenWriteFailed: return "screen write failed";
    case kHeapAllocationFailed: return "heap allocation failure";
    default: return "I/O error";
  }
}

// Empty parts are left out along with their punctuation; with all present the order is code,
// meaning, operation, path, host path in brackets, then the detail after a colon.
std::string DosError::Describe() const {
  // Appended piece by piece: GCC's optimiser misreads `"x" + std::string` chains.
  std::string text = "run-time error ";
  text += std::to_string(code);
  text += " (";
  text += DosErrorMeaning(code);
  text += ')';
  if (!operation.empty()) {
    text += ' ';
    text += operation;
  }
  if (!path.empty()) {
    text += ' ';
    text += Cp437ToUtf8(path);
  }
  if (!host_path.empty()) {
    text += " (";
    text += SafeHostText(host_path);
    text += ')';
  }
  if (!detail.empty()) {
    text += ": ";
    text += Cp437ToUtf8(detail);
  }
  return text;
}

}  // namespace quorix
