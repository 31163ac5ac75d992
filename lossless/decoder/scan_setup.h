// What has to be settled between a scan header and the scan's first row.
#pragma once

#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

// Checks the sampling factors, chooses the row layout and allocates the two
// row buffers.
void setUpRows(DecoderContext &ctx);

// Once the rows are set up: the samples of one of the scan's rows in a row
// buffer (a sample per column of one component, or every place of every
// group), and of one group (a column of an interleaved row, a pair of a
// two-sample row; one sample in a row of one component).
int32_t rowSamplesOf(const DecoderContext &ctx);
int32_t groupSamplesOf(const DecoderContext &ctx);

// Builds the tables of the scan's components (each must be defined) and sets
// the restart countdown up.
void prepareScan(DecoderContext &ctx);

}  // namespace zirconv::lossless
