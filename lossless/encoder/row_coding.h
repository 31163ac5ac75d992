// The coding of rows: each difference as its category's code and extra
// bits, through a stuffed cursor (straight into the file) or an unstuffed
// one (a band coded before its bit position in the file is known).
#pragma once

#include <cstdint>
#include <vector>

#include "lossless/encoder/band_progress.h"
#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/category_codes.h"
#include "lossless/encoder/differences.h"
#include "lossless/encoder/job.h"

namespace zirconv::lossless {

// One row of differences, components interleaved; `codes` holds one table
// for all components or one per component.
template <bool kStuffed>
void codeRow(const int32_t *differences, int32_t pixels, int32_t components,
             const std::vector<CategoryCodes> &codes, BitCursorOf<kStuffed> &cursor) {
    if (codes.size() == 1) {
        const CategoryCodes &table = codes[0];
        const int32_t count = pixels * components;
        for (int32_t i = 0; i < count; ++i) table.put(cursor, differences[i]);
        return;
    }
    for (int32_t x = 0; x < pixels; ++x) {
        for (int32_t k = 0; k < components; ++k)
            codes[k].put(cursor, differences[x * components + k]);
    }
}

// Rows `first` to `end` - 1 into the writer, stuffed, each restart interval
// after the first of the scan preceded by the padding of the one before and
// its RSTn marker (n: the interval's number modulo 8). The last row's bits
// stay pending in the writer's cursor. `rows` must be able to give row
// `first` next (DifferenceRows::startAt). Stops early once the writer has
// failed.
void codeRows(EncoderBitWriter &writer, const EncodeJob &job,
              const std::vector<CategoryCodes> &codes, DifferenceRows &rows, int32_t first,
              int32_t end, BandProgress &progress);

// The most bytes one coded row of the job can take, stuffing and a restart
// marker included: what the bit writer must be able to reserve.
size_t largestCodedRow(const EncodeJob &job);

}  // namespace zirconv::lossless
