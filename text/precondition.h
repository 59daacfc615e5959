// A broken precondition is a fault in the program, never a condition of the
// files or the screen: it is reported on stderr and the process aborts, so it
// can neither pass unnoticed nor turn into undefined behaviour.
#pragma once

namespace quorix {

[[noreturn]] void PreconditionFailed(const char* what);

}  // namespace quorix
