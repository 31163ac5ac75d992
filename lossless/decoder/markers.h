// Markers: 0xFF followed by a code other than 0x00 and 0xFF. Between
// segments any number of 0xFF fill bytes may precede the code; 0xFF 0x00 is a
// stuffed data byte, never a marker. Every segment but SOI, EOI, RSTn and TEM
// starts with a 16-bit length that counts itself.
#pragma once

#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

// Marker codes the decoder acts on.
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

// Puts 0xFF and `code` (just read) back in front of the read position, for
// the next marker search. The two reserved bytes at the front of the input
// buffer make room for this even when the pair straddled a refill. A memory
// block read in place is one block: the pair lies right before the read
// position, or, when the data ended after the 0xFF (code -1), there is
// nothing to put back (the search that follows finds the end either way).
void putBackMarker(DecoderContext &ctx, int code);

// Skips the rest of a scan's coded data without decoding it: data bytes,
// stuffed bytes and restart markers, up to the next other marker, which is
// put back for the marker reader, or to the end of the data.
void skipCodedData(DecoderContext &ctx);

}  // namespace zirconv::lossless
