// Rows rebuilt from a row of differences, as the split decode delivers
// them: a row of one component, two such rows at once, or a row of groups
// of several components, by the scan's predictor.
#pragma once

#include <cstdint>

#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

// A row from its differences, its `width` samples to `current`: a lead row
// (no row above, `previous` null) from `base`, else below `previous`.
using RowReconstructor = void (*)(const int16_t *, int32_t, int32_t, uint16_t *, const uint16_t *);

// The reconstruction of the scan's rows: its predictor, layout and
// components.
RowReconstructor reconstructorFor(const DecoderContext &ctx);

// Two rows below `previous` from their differences d0 and d1, to row0 and
// row1.
using TwoRowReconstructor = void (*)(const int16_t *, const int16_t *, int32_t, int32_t, uint16_t *,
                                     uint16_t *, const uint16_t *);

// The two-row reconstruction of the scan's rows, where it pays: rows of one
// component, predictors 6 and 7, whose chain from the left is the longest.
TwoRowReconstructor twoRowReconstructorFor(const DecoderContext &ctx);

}  // namespace zirconv::lossless
