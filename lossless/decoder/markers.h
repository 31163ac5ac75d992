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

}  // namespace zirconv::lossless
