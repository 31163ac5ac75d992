// The marker reader: from SOI through the frame header to the scan header,
// with the table and miscellaneous segments in between.
//
// Accepted layout: SOI first (no fill byte before it); then any DHT, DRI and
// other segments; a frame header SOF0, SOF1 or SOF3 (all decoded by the
// lossless process); more such segments; one SOS. Every fault goes to
// errorHook and ends the decode.
#pragma once

#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

// Marker codes this reader acts on.
constexpr int kMarkerTEM = 0x01;
constexpr int kMarkerSOF0 = 0xC0;
constexpr int kMarkerSOF1 = 0xC1;
constexpr int kMarkerSOF3 = 0xC3;
constexpr int kMarkerDHT = 0xC4;
constexpr int kMarkerRST0 = 0xD0;
constexpr int kMarkerRST7 = 0xD7;
constexpr int kMarkerSOI = 0xD8;
constexpr int kMarkerEOI = 0xD9;
constexpr int kMarkerSOS = 0xDA;
constexpr int kMarkerDQT = 0xDB;
constexpr int kMarkerDRI = 0xDD;

// Next marker code, skipping any bytes before it, fill bytes 0xFF and
// stuffed 0xFF 0x00 pairs; -1 when the data ends first. Callers decide what
// the end of the data means where they search.
int searchMarker(DecoderContext &ctx);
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
