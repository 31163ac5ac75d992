// Work split over threads for one call: part 0 runs on the caller's thread,
// the others each on a thread of their own, started here and joined before
// run() returns. Nothing outlives the call (no pool, no global state), so a
// host that asks for one thread never has another started.
//
// A thread that cannot be started leaves its part to the caller's thread,
// after part 0: the work is done either way, only slower. An exception from
// any part is rethrown on the caller's thread once every part has ended (the
// lowest-numbered part's). Since parts may run one after another in index
// order, a part may wait for lower-numbered parts, never for higher ones, and
// a part that waits must also stop waiting when the one it waits for fails.
// The threads are kept off the caller's processor (platform/helper_threads.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zirconv {

class ThreadTeam {
public:
    // Runs part(i) for every i in [0, parts).
    static void run(size_t parts, const std::function<void(size_t part)> &part);
};

// The threads a 1.2 call may use: `asked` as the caller gave it (0 and 1 are
// the caller's thread alone), capped so that a mistaken count cannot start
// thousands.
inline size_t threadsToUse(int32_t asked) {
    constexpr int32_t kMostThreads = 64;
    if (asked <= 1) return 1;
    return static_cast<size_t>(asked < kMostThreads ? asked : kMostThreads);
}

}  // namespace zirconv
