#include "tiff/written_rows.h"

#include <algorithm>

namespace zirconv::tiff {

void WrittenRows::add(uint32_t row) {
    const uint64_t first = row, end = uint64_t{row} + 1;
    // The first run that ends at or after `first`: the only one that can
    // hold the row or touch it from below.
    auto run = std::lower_bound(runs_.begin(), runs_.end(), first,
                                [](const auto &r, uint64_t value) { return r.second < value; });
    if (run != runs_.end() && run->first <= first && first < run->second) return;
    if (run != runs_.end() && run->second == first) {
        // Extends the run upwards, perhaps into the next one.
        run->second = end;
        auto next = run + 1;
        if (next != runs_.end() && next->first == end) {
            run->second = next->second;
            runs_.erase(next);
        }
        return;
    }
    if (run != runs_.end() && run->first == end) {
        run->first = first;  // extends the run downwards
        return;
    }
    runs_.insert(run, {first, end});
}

uint32_t WrittenRows::firstMissing(uint32_t height) const {
    if (runs_.empty() || runs_.front().first > 0) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(runs_.front().second, height));
}

}  // namespace zirconv::tiff
