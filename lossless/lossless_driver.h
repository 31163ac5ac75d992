// The driver of one lossless import: headers, row set-up, scan set-up, the
// rows, and the markers after the scan, in that order. Every fault of the
// decoder ends here as a result of 0 with all memory of the decode released.
#pragma once

#include <cstdint>
#include <string>

#include "zirconv.h"

namespace zirconv::lossless {

struct LosslessImportOutcome {
    int32_t result = 0;       // 1: the whole image was delivered
    std::string failureText;  // the text errorHook was given, when it was
    int32_t rowsWritten = 0;  // rows delivered to the buffer
};

// The import with what tests want to know about a failure.
LosslessImportOutcome decodeLosslessJpeg(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                         ProgressCallback progress);

// The import as the entry points run it: 1 or 0.
int32_t ReadLosslessJpegFromStream(ByteStream *stream, uint8_t *pixels, int32_t stride,
                                   ProgressCallback progress);

}  // namespace zirconv::lossless
