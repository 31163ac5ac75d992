// Delivery of decoded rows to the caller's buffer, in the layout the output
// kind asks for.
#pragma once

#include <cstdint>

#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

// Converts one decoded row and stores it in the caller's buffer: bytes,
// bottom-up, for the legacy import; shifted 16-bit samples, top-down, for
// the full-precision decode.
void emitRow(DecoderContext &ctx, const uint16_t *row);

// Stores a full-precision row as the row `rowIndex` of the image, without
// counting it: rows may be stored from several threads at once.
void emitFullRowAt(const DecoderContext &ctx, int32_t rowIndex, const uint16_t *row);

}  // namespace zirconv::lossless
