/*
 * Fans the parts out and parks each exception in its part's own slot, read only after the joins,
 * so no lock is needed.
 */
#include "common/thread_team.h"

#include <exception>
#include <thread>
#include <vector>

#include "platform/helper_threads.h"

namespace zirconv {

void ThreadTeam::run(size_t parts, const std::function<void(size_t part)> &part) {
    // With 0 parts, parts - 1 below would wrap round to a huge reserve.
    if (parts == 0) return;
    std::vector<std::exception_ptr> failures(parts);
    auto guarded = [&](size_t index) {
        try {
            part(index);
        } catch (...) {
            failures[index] = std::current_exception();
        }
    };

    std::vector<std::thread> threads;
    std::vector<size_t> leftToCaller;
    threads.reserve(parts - 1);
    for (size_t index = 1; index < parts; ++index) {
        try {
            threads.emplace_back(guarded, index);
            platform::keepOffCallersProcessor(threads.back());
        } catch (...) {
            leftToCaller.push_back(index);
        }
    }
    guarded(0);
    for (size_t index : leftToCaller) guarded(index);
    // The threads use this frame's locals by reference, so all must end before it unwinds.
    for (std::thread &thread : threads) thread.join();

    // If parts 1 and 3 failed, 1's exception is rethrown and 3's dropped.
    for (const std::exception_ptr &failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace zirconv
