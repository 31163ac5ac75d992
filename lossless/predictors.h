// The eight predictors of the lossless process (T.81 Table H.1), chosen by
// the scan's PSV. Ra is the sample to the left, Rb the one above, Rc the one
// above and to the left, all of the same component and all unsigned
// (0..65535). The caller adds the difference and keeps the low 16 bits.
#pragma once

#include <cstdint>

#include "common/failure.h"

namespace zirconv::lossless {

// Stands for every PSV outside 0..7: predicting with it fails the decode,
// and only a sample that is predicted from its neighbours asks for it.
constexpr int kUndefinedPSV = 8;

template <int PSV>
[[gnu::always_inline]] inline int32_t predict(int32_t ra, int32_t rb, int32_t rc) {
    static_assert(PSV >= 0 && PSV <= kUndefinedPSV, "no such predictor");
    if constexpr (PSV == 0) return 0;
    if constexpr (PSV == 1) return ra;
    if constexpr (PSV == 2) return rb;
    if constexpr (PSV == 3) return rc;
    if constexpr (PSV == 4) return ra + rb - rc;
    if constexpr (PSV == 5) return ra + ((rb - rc) >> 1);
    if constexpr (PSV == 6) return rb + ((ra - rc) >> 1);
    if constexpr (PSV == 7) return (ra + rb) >> 1;
    if constexpr (PSV == kUndefinedPSV) fail(ZIRCONV_CORRUPT_DATA, "Warning: Undefined PSV\n");
    (void)ra, (void)rb, (void)rc;
}

// Prediction plus difference, reduced to a 16-bit sample.
inline uint16_t reconstruct(int32_t prediction, int32_t difference) {
    return static_cast<uint16_t>(prediction + difference);
}

}  // namespace zirconv::lossless
