#include "platform/helper_threads.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace zirconv::platform {

void keepOffCallersProcessor(std::thread &helper) noexcept {
#if defined(__linux__)
    const int callers = sched_getcpu();
    cpu_set_t allowed;
    if (callers < 0 || callers >= CPU_SETSIZE ||
        sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(callers, &allowed)) {
        return;
    }
    CPU_CLR(callers, &allowed);
    // Advice only: a helper that cannot be placed runs where it is.
    if (CPU_COUNT(&allowed) > 0) {
        pthread_setaffinity_np(helper.native_handle(), sizeof allowed, &allowed);
    }
#else
    (void)helper;
#endif
}

}  // namespace zirconv::platform
