#include "work/thread_signals.h"

namespace quorix {

// Windows has no such signals: its console events come on a thread of their own.
struct RunSignalsHeld::Before {};

RunSignalsHeld::RunSignalsHeld() = default;
RunSignalsHeld::~RunSignalsHeld() = default;

}  // namespace quorix
