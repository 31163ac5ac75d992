// The part of a prediction that the row above gives alone, added to the
// differences before a row's chain runs.
#pragma once

#include <cstdint>

namespace zirconv::lossless {

// out[x] = d[x] + above[x], modulo 2^16, for x in [0, n). With predictors 4
// and 6 every sample adds the sample above it (Rb) whatever its left
// neighbour is: taking that sum in one vector pass over the row leaves the
// loop that must go sample by sample, from each sample's left neighbour,
// fewer steps.
void addAbove(const int16_t *d, const uint16_t *above, uint16_t *out, int32_t n);

}  // namespace zirconv::lossless
