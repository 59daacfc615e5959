// Errors travel as values: a DOS error number, the operation that failed and
// the file involved. Only run control turns one into the run-time error exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "text/precondition.h"

namespace quorix {

// DOS error numbers the program reports; the exit code equals the number.
enum DosErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidFileHandle = 6,
  kSharingViolation = 32,
  kReadBeyondEnd = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kScreenWriteFailed = 160,
  kHeapAllocationFailed = 203,
};

// The meaning of a DOS error number, in the words a sysop knows from DOS.
std::string_view DosErrorMeaning(int code);

struct DosError {
  int code = 0;
  std::string operation;  // "opening", "reading", "writing", ...
  std::string path;       // the file as the program named it
  std::string detail;     // optional extra words (e.g. which variable to set)
  std::string host_path;  // where the path led on the host, when known

  // "run-time error 2 (file not found) opening BBS\makewild.dat
  // (/srv/bbs/BBS/makewild.dat)". Safe to show on a terminal: the path and
  // the detail are code page 437 shown as UTF-8 glyphs, the host path is
  // UTF-8 with control and malformed bytes shown as their glyphs too.
  std::string Describe() const;
};

class [[nodiscard]] Status {
 public:
  // Provided, not defaulted: `Status()` would otherwise zero the whole error
  // first, on every successful call.
  Status() {}  // NOLINT(modernize-use-equals-default)
  Status(DosError error) : error_(std::move(error)) {}  // NOLINT: implicit by design
  static Status Ok() { return Status(); }

  bool ok() const { return !error_.has_value(); }
  const DosError& error() const { return *error_; }

 private:
  std::optional<DosError> error_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}        // NOLINT: implicit by design
  Result(DosError error) : state_(std::move(error)) {}  // NOLINT
  // Only for a failed status: a successful one carries no value to hold.
  Result(Status status) : state_(ErrorOf(status)) {}  // NOLINT: implicit by design

  bool ok() const { return std::holds_alternative<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const T& value() const& { return std::get<T>(state_); }
  const DosError& error() const { return std::get<DosError>(state_); }
  Status status() const { return ok() ? Status::Ok() : Status(error()); }

 private:
  static DosError ErrorOf(const Status& status) {
    if (status.ok()) PreconditionFailed("a Result was made from a successful Status");
    return status.error();
  }

  std::variant<T, DosError> state_;
};

inline DosError MakeDosError(int code, std::string operation, std::string path,
                             std::string detail = {}) {
  return DosError{code, std::move(operation), std::move(path), std::move(detail), {}};
}

}  // namespace quorix

#define QX_CONCAT_INNER(a, b) a##b
#define QX_CONCAT(a, b) QX_CONCAT_INNER(a, b)

// Returns the failed Status from the enclosing function.
#define QX_TRY(expr)                                  \
  do {                                                \
    ::quorix::Status qx_status_ = (expr);             \
    if (!qx_status_.ok()) return qx_status_.error();  \
  } while (false)

// Evaluates a Result<T>; on failure returns its error, else moves the value into lhs.
#define QX_ASSIGN_OR_RETURN(lhs, expr) \
  QX_ASSIGN_OR_RETURN_IMPL(QX_CONCAT(qx_result_, __LINE__), lhs, expr)
// `lhs` may be a declaration and `tmp` is a name: neither can be parenthesized.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define QX_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                             \
  if (!tmp.ok()) return tmp.error();             \
  lhs = std::move(tmp).value()
// NOLINTEND(bugprone-macro-parentheses)
