#include "lossless/decoder/markers.h"

#include <cstring>

#include "lossless/decoder/byte_input.h"

namespace zirconv::lossless {

namespace {

// Moves the read position to the next 0xFF in the buffered input, or to the
// end of it.
void skipToByteFF(DecoderContext &ctx) {
    const int32_t buffered = ctx.inputEnd - ctx.inputPos;
    if (buffered <= 0) return;
    const uint8_t *from = ctx.input + ctx.inputPos;
    const void *ff = std::memchr(from, 0xFF, static_cast<size_t>(buffered));
    ctx.inputPos = ff != nullptr
                       ? static_cast<int32_t>(static_cast<const uint8_t *>(ff) - ctx.input)
                       : ctx.inputEnd;
}

}  // namespace

int searchMarker(DecoderContext &ctx) {
    for (;;) {
        skipToByteFF(ctx);
        int c = readByte(ctx);
        if (c < 0) return -1;
        if (c != 0xFF) continue;
        do {
            c = readByte(ctx);
        } while (c == 0xFF);
        if (c != 0) return c;  // a code, or -1 at the end of the data
    }
}

void putBackMarker(DecoderContext &ctx, int code) {
    if (ctx.input != ctx.inputBuffer) {
        if (code >= 0) ctx.inputPos -= 2;
        return;
    }
    ctx.inputBuffer[ctx.inputPos - 1] = static_cast<uint8_t>(code);
    ctx.inputPos -= 2;
    ctx.inputBuffer[ctx.inputPos] = 0xFF;
}

void skipCodedData(DecoderContext &ctx) {
    for (;;) {
        const int code = searchMarker(ctx);
        if (code < 0) return;
        if (code >= kMarkerRST0 && code <= kMarkerRST7) continue;
        putBackMarker(ctx, code);
        return;
    }
}

}  // namespace zirconv::lossless
