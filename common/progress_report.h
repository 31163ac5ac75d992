// Whole percentages for a caller's progress callback. The calls of 1.1 and
// later report each value at most once, in increasing order, from 0 to 100
// (so that work run again, an encode that rewinds its output, reports
// nothing twice); the legacy imports pass every value on as they always
// have, repeats included.
#pragma once

#include <cstdint>

#include "zirconv.h"

namespace zirconv {

class ProgressReport {
public:
    enum class Values { EachOnce, AsGiven };

    explicit ProgressReport(ProgressCallback callback, Values values = Values::EachOnce)
        : callback_(callback), values_(values) {}
    // Work of `steps` steps, counted with step() and at().
    ProgressReport(ProgressCallback callback, uint64_t steps)
        : callback_(callback), steps_(steps == 0 ? 1 : steps) {}

    void report(int32_t percent) {
        if (callback_ == nullptr) return;
        if (values_ == Values::EachOnce) {
            if (percent > 100) percent = 100;
            if (percent <= last_) return;
            last_ = percent;
        }
        callback_(percent);
    }
    // `done` of `steps`, truncated to a whole percentage.
    void at(uint64_t done, uint64_t steps) {
        // Checked first: rows call this, and most hosts pass no callback.
        if (callback_ == nullptr) return;
        report(static_cast<int32_t>(done * 100 / (steps == 0 ? 1 : steps)));
    }
    void at(uint64_t done) { at(done, steps_); }
    // One more step done.
    void step() { at(++done_); }
    // The remaining work counted anew: `done` of `steps` are behind.
    void rescale(uint64_t steps, uint64_t done) {
        steps_ = steps == 0 ? 1 : steps;
        done_ = done;
    }

private:
    ProgressCallback callback_;
    Values values_ = Values::EachOnce;
    uint64_t steps_ = 1;
    uint64_t done_ = 0;
    int32_t last_ = -1;
};

}  // namespace zirconv
