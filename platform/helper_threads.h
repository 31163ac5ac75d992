// Where a call's helper threads run. A thread started while the caller's
// thread computes may be queued behind it on the caller's processor and
// wait there for milliseconds (a time slice, or until the scheduler next
// balances its load) while another processor idles; on some virtual
// machines about every other start does. A helper is therefore kept off the
// processor the caller's thread is on when it starts, among the processors
// the process may use, for its whole life (it ends with the call).
#pragma once

#include <thread>

namespace zirconv::platform {

// Keeps `helper` off the caller's current processor where the system says
// which that is and more than one is allowed; else leaves it as it is.
void keepOffCallersProcessor(std::thread &helper) noexcept;

}  // namespace zirconv::platform
