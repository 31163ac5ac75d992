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

// Whether the full-precision output holds each of the scan's rows as it
// lies in the row buffer, sample for sample: a frame of one component, or
// an interleaved scan of every component in the frame's order.
bool fullRowsLieAsScanRows(const DecoderContext &ctx);

// Samples [from, to) of row `rowIndex` where the output holds the scan's
// rows as they lie (fullRowsLieAsScanRows), from samples[0 .. to - from).
void emitFullColumnsAt(const DecoderContext &ctx, int32_t rowIndex, const uint16_t *samples,
                       int32_t from, int32_t to);

}  // namespace zirconv::lossless
