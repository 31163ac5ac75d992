#include "platform/helper_threads.h"

namespace zirconv::platform {

// The Windows scheduler starts a new thread on an idle processor where one
// is free: nothing to do.
void keepOffCallersProcessor(std::thread &) noexcept {}

}  // namespace zirconv::platform
