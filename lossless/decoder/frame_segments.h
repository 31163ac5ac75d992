// Readers of the frame header (SOF), the restart interval (DRI) and the scan
// header (SOS), each called with the input just after its marker.
#pragma once

#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

void readSOF(DecoderContext &ctx);
void readDRI(DecoderContext &ctx);
void readSOS(DecoderContext &ctx);

}  // namespace zirconv::lossless
