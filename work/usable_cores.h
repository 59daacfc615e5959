// The cores this process may run on: the machine's, narrowed by the
// affinity mask where the platform has one.
#pragma once

namespace quorix {

unsigned UsableCores();

}  // namespace quorix
