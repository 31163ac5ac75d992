// The rows of one image plane that have been written, kept as sorted runs:
// a page written in order is a single run however tall it is, so the record
// costs nothing like one bit per row.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zirconv::tiff {

class WrittenRows {
public:
    void add(uint32_t row);
    // The first row below `height` not added; `height` when every one was.
    uint32_t firstMissing(uint32_t height) const;

private:
    // Disjoint, non-adjacent half-open runs [first, second), in order.
    std::vector<std::pair<uint64_t, uint64_t>> runs_;
};

}  // namespace zirconv::tiff
