// Page faults a piece of work takes: pages the system maps on first touch,
// about 10 to 15 microseconds each on a virtual machine. A call that gives
// its memory back to the system at its end pays them again on every call.
#pragma once

#include <sys/resource.h>

namespace zirconv_bench {

// The minor page faults the process has taken so far.
inline long pageFaultsSoFar() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace zirconv_bench
