// Reader of the Huffman table segment (DHT), called with the input just after
// its marker. It stores BITS and HUFFVAL; the decoding arrays are derived
// when a scan uses the table.
#pragma once

#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

void readDHT(DecoderContext &ctx);

}  // namespace zirconv::lossless
