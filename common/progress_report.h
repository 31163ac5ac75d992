// Whole percentages for a caller's progress callback. The calls of 1.1 and
// later report each value at most once, in increasing order, from 0 to 100;
// the legacy imports pass every value on as they always have, repeats
// included.
#pragma once

#include <cstdint>

#include "zirconv.h"

namespace zirconv {

class ProgressReport {
public:
    enum class Values { EachOnce, AsGiven };

    explicit ProgressReport(ProgressCallback callback, Values values = Values::EachOnce)
        : callback_(callback), values_(values) {}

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
        report(static_cast<int32_t>(done * 100 / (steps == 0 ? 1 : steps)));
    }

private:
    ProgressCallback callback_;
    Values values_;
    int32_t last_ = -1;
};

}  // namespace zirconv
