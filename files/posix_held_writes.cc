/*
 * Passes writes and closes to the held effects as pairs of callbacks: one does the work and
 * returns its status, the other only cleans up.
 */
#include "files/posix_held_writes.h"

#include <utility>

#include "files/posix_calls.h"
#include "files/posix_file_system.h"
#include "files/posix_io.h"

namespace quorix {

Status HoldWriteAt(const std::shared_ptr<HeldFileEffects>& held, int fd, const HeldFileEffects::Range& range,
                   std::span<const std::byte> bytes, DosError error) {
  // Noted before DoOrHold, as both callbacks forget the range again.
  held->writes.push_back(range);
  // The span only borrows its bytes; a held write needs its own copy.
  std::vector<std::byte> data(bytes.begin(), bytes.end());
  // Read before the call: the move into the lambda may empty `data` before the last argument is
  // evaluated.
  const std::size_t size = data.size();
  return held->effects->DoOrHold(
      [held, range, fd, data = std::move(data), error = std::move(error)]() mutable {
        held->Forget(range);
        if (const int failed = WriteAllAt(fd, data.data(), data.size(), static_cast<off_t>(range.begin));
            failed != 0) {
          error.code = DosErrorOfErrno(failed, HostOperation::kWrite);
          return Status(std::move(error));
        }
        return Status::Ok();
      },
      [held, range] { held->Forget(range); }, size);
}

Status HoldClose(HeldFileEffects& held, int fd, DosError error) {
  // Either callback closes `fd`; only the first can report a failure.
  return held.effects->DoOrHold([fd, error = std::move(error)]() mutable -> Status {
    if (const int failed = CloseFile(fd); failed != 0) {
      error.code = DosErrorOfErrno(failed, HostOperation::kClose);
      return error;
    }
    return Status::Ok();
  }, [fd] { (void)CloseFile(fd); });
}

}  // namespace quorix
