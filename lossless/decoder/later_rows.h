// The rows of the bands after the first (see split_scan), predicted from
// the left throughout, rebuilt from their differences on two threads once
// every band has ended: the rows begin below the first band's last row, and
// each band's differences are a row after the other from a row's start.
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

// Rows predicted from the left throughout (predictor 1), to the
// full-precision output: a pass down column 0 (the first group of a row of
// several components) gives each row what lies above its first samples, and
// from there each row is a running sum of its own (each component's), half
// the rows a thread.
void rowsOfRunningSums(const DecoderContext &ctx, const LaterRows &band);

}  // namespace zirconv::lossless
