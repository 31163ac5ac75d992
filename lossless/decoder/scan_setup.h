// What has to be settled between a scan header and the scan's first row.
#pragma once

#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

// Checks the sampling factors, chooses the row layout and allocates the two
// row buffers.
void setUpRows(DecoderContext &ctx);

// Builds the tables of the scan's components (each must be defined) and sets
// the restart countdown up.
void prepareScan(DecoderContext &ctx);

}  // namespace zirconv::lossless
