#include "common/status.h"

namespace quorix {

std::string_view DosErrorMeaning(int code) {
  switch (code) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kInvalidFileHandle: return "invalid file handle";
    case kReadBeyondEnd: return "read beyond end of file";
    case kDiskWriteError: return "disk write error";
    case kFileNotOpen: return "file not open";
    case kScreenWriteFailed: return "screen write failed";
    case kHeapAllocationFailed: return "heap allocation failure";
    default: return "I/O error";
  }
}

std::string DosError::Describe() const {
  std::string text = "run-time error " + std::to_string(code) + " (" +
                     std::string(DosErrorMeaning(code)) + ")";
  if (!operation.empty()) text += " " + operation;
  if (!path.empty()) text += " " + path;
  if (!detail.empty()) text += ": " + detail;
  return text;
}

}  // namespace quorix
