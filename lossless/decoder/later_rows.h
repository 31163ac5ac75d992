// The rows of the bands after the first (see split_scan), rebuilt from
// their differences on two threads once every band has ended: the rows
// begin below the first band's last row, and each band's differences are a
// row after the other from a row's start.
#pragma once

#include <cstdint>

#include "common/progress_report.h"
#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

struct LaterRows {
    const int16_t *differences;
    int64_t rows;
    int32_t firstRow;          // the image's row of the first
    int32_t width;             // samples a row
    int32_t base;              // the predictor's lead-row base
    uint16_t *previous;        // the row above the first; left holding the last
    ProgressReport *progress;  // may be null; reported on the caller's thread
};

// Whether rows after the first band each wait for the row above
// (predictors 0 and 2 to 7: rowsInWaves), rather than being running sums of
// their own once what lies above their first samples is known (predictor 1:
// rowsOfRunningSums).
inline bool laterRowsInWaves(const DecoderContext &ctx) {
    return ctx.info.PSV != 1;
}

// Rows predicted from the left throughout (predictor 1), to the
// full-precision output: a pass down column 0 (the first group of a row of
// several components) gives each row what lies above its first samples, and
// from there each row is a running sum of its own (each component's), half
// the rows a thread.
void rowsOfRunningSums(const DecoderContext &ctx, const LaterRows &band);

// Rows predicted from above too (predictors 0 and 2 to 7), of a frame's
// only component or of groups of several components, to the full-precision
// output, each row on either thread a block of
// columns behind the row above.
void rowsInWaves(const DecoderContext &ctx, const LaterRows &band);

}  // namespace zirconv::lossless
