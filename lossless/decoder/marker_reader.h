// The marker reader: from SOI through the frame header to the scan header,
// with the table and miscellaneous segments in between.
//
// Accepted layout: SOI first (no fill byte before it); then any DHT, DRI and
// other segments; a frame header SOF0, SOF1 or SOF3 (all decoded by the
// lossless process); more such segments; one SOS. Every fault goes to
// errorHook and ends the decode.
#pragma once

#include "lossless/decoder/decoder_context.h"
#include "lossless/decoder/markers.h"

namespace zirconv::lossless {

// searchMarker for the header segments. At the end of the data: EOI when
// ctx.endOfDataIsEoi, otherwise errorHook.
int findMarker(DecoderContext &ctx);
// Skips a segment by its length field (which counts itself).
void skipSegment(DecoderContext &ctx);
// Reads table and miscellaneous segments; returns the first frame, SOI, EOI
// or SOS marker code.
int readTables(DecoderContext &ctx);
// SOI, the segments before the frame header, and the frame header.
void readImageHeader(DecoderContext &ctx);
// Segments up to the next scan header. 1 after reading a scan header, 0 at
// EOI. `imageDelivered` marks the read after the decoded scan, where the end
// of the data counts as EOI.
int readNextScan(DecoderContext &ctx, bool imageDelivered = false);

}  // namespace zirconv::lossless
