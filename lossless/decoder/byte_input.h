// Byte input of the lossless decoder: every header reader and the bit reader
// take their bytes here, from the context's input buffer, refilled from the
// stream a block at a time.
//
// At the end of the data (the stream returned 0 or -1) a read yields -1. It is
// used like a byte: whole in a field it stays -1, split into nibbles or kept
// in 8 bits it acts as 0xFF, and the header checks catch it.
#pragma once

#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

// Refills the input buffer and returns its first byte, or -1 at the end of
// the data (the buffer then stays empty and the next read asks again).
int refillInputAndRead(DecoderContext &ctx);

inline int readByte(DecoderContext &ctx) {
    if (ctx.inputPos < ctx.inputEnd) return ctx.input[ctx.inputPos++];
    return refillInputAndRead(ctx);
}

// Big-endian 16 bits; -257 when the data has ended.
inline int readWord(DecoderContext &ctx) {
    int high = readByte(ctx);
    int low = readByte(ctx);
    return high * 256 + low;
}

// Drops `count` bytes (none when count <= 0), stopping early at the end of
// the data.
void skipBytes(DecoderContext &ctx, int32_t count);

}  // namespace zirconv::lossless
