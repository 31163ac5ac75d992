// The differences the encoder codes, row by row: each sample (shifted right
// by the point transform) minus its prediction, reduced modulo 2^16 to
// -32767..32768, the range whose magnitude categories are 0 to 16.
//
// The first row of the image and of every restart interval predicts from the
// left neighbour, its first pixel from 2^(P - Pt - 1); the first pixel of
// other rows from the one above; all other pixels with the chosen predictor.
// Both passes of the encoder take their differences from here, so the
// histogram always matches what is coded.
#pragma once

#include <cstdint>
#include <vector>

#include "lossless/encoder/job.h"

namespace zirconv::lossless {

class DifferenceRows {
public:
    explicit DifferenceRows(const EncodeJob &job);

    // The differences of row `y`, samplesPerRow of them, components
    // interleaved. Rows must be asked for in order, from 0, unless
    // `startsInterval` is set (then the row above is not used).
    const int32_t *row(int32_t y, bool startsInterval);

    // Makes row `y` the next to ask for, with row y - 1 above it: for a band
    // of rows that starts inside the image.
    void startAt(int32_t y) {
        if (y > 0) row(y - 1, true);
    }

private:
    using RowFunction = void (*)(const uint8_t *source, int32_t shift, int32_t *current,
                                 const int32_t *above, int32_t *differences, int32_t count,
                                 int32_t components, bool startsInterval, int32_t initial);

    const EncodeJob &job_;
    RowFunction function_;
    int32_t initial_;
    std::vector<int32_t> current_;
    std::vector<int32_t> above_;
    std::vector<int32_t> differences_;
    std::vector<uint8_t> gathered_;  // a row's samples of one component, when picked out
};

}  // namespace zirconv::lossless
