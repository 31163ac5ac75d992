// Whole percentages of an encode's row passes, for the caller's progress
// callback: each value reported once, in increasing order, so that a pass
// run again (an encode that rewinds its output) reports nothing twice.
#pragma once

#include <cstdint>

#include "zirconv.h"

namespace zirconv::lossless {

class ProgressReport {
public:
    ProgressReport(ProgressCallback callback, uint64_t steps)
        : callback_(callback), steps_(steps == 0 ? 1 : steps) {}

    void at(uint64_t done) {
        if (callback_ == nullptr) return;
        int32_t percent = static_cast<int32_t>(done * 100 / steps_);
        if (percent > 100) percent = 100;
        if (percent <= last_) return;
        last_ = percent;
        callback_(percent);
    }
    // One more step done.
    void step() { at(++done_); }
    // The remaining work counted anew: `done` of `steps` are behind.
    void rescale(uint64_t steps, uint64_t done) {
        steps_ = steps == 0 ? 1 : steps;
        done_ = done;
    }

private:
    ProgressCallback callback_;
    uint64_t steps_;
    uint64_t done_ = 0;
    int32_t last_ = -1;
};

}  // namespace zirconv::lossless
