// What an import writes, decided by the frame header alone: no scan can make
// the decoder write more per pixel or per row than these say.
#pragma once

#include <cstdint>

#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

struct OutputLayout {
    int32_t bytesPerPixel = 0;
    int64_t bytesPerRow = 0;
    uint64_t totalBytes = 0;  // rows laid end to end, no padding
};

// Bytes of the legacy 8-bit import: 3 (B, G, R) for three components, 1
// (the first component) for any other count.
OutputLayout legacyLayoutOf(const LosslessImageInfo &info);

// Bytes of the full-precision decode: 2 per component, 1 to 4 components.
// All zero for a frame of more than 4 components, which it does not decode.
OutputLayout fullLayoutOf(const LosslessImageInfo &info);

// Whether the output shows frame component `index` at all.
bool outputShowsComponent(OutputKind kind, const LosslessImageInfo &info, int index);

// Whether every component the output shows has been decoded.
bool outputComplete(OutputKind kind, const LosslessImageInfo &info);

// The full-precision decode writes frames of 1 to 4 components.
void checkFullSampleComponents(const LosslessImageInfo &info);

// Refuses a null buffer (ZIRCONV_BAD_ARGUMENT).
void requireOutputBuffer(const void *buffer);

// Refuses (a Failure: ZIRCONV_BAD_ARGUMENT / ZIRCONV_BUFFER_TOO_SMALL)
// a buffer the frame does not fit: stride not positive, shorter
// than a row or, for the full-precision output, odd; `bufferSize` (0: not
// known, the legacy import) smaller than the image.
void checkOutputBuffer(OutputKind kind, const LosslessImageInfo &info, const void *buffer,
                       int32_t stride, uint64_t bufferSize);

}  // namespace zirconv::lossless
