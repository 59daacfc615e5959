/*
 * Turns an error value into text for display. Describe starts with the number and its meaning,
 * then appends the fields that are filled in. Path and detail go through Cp437ToUtf8, the host
 * path through SafeHostText, and the operation is added unchanged.
 */
#include "text/status.h"

#include "text/cp437.h"
#include "text/text.h"

namespace quorix {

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
    // Describe prints the number too, so an unlisted 7 still reads "run-time error 7 (I/O error)".
    default: return "I/O error";
  }
}

std::string DosError::Describe() const {
  // Appended piece by piece: GCC's optimiser misreads `"x" + std::string` chains.
  std::string text = "run-time error ";
  text += std::to_string(code);
  text += " (";
  text += DosErrorMeaning(code);
  text += ')';
  // Each empty field is left out together with its space, colon or brackets.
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
