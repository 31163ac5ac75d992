#include "lossless/bit_reader.h"

#include <algorithm>
#include <cstring>

#include "lossless/byte_input.h"
#include "lossless/error_hook.h"
#include "lossless/header_reader.h"

namespace zirconv::lossless {

namespace {

// Puts 0xFF and `code` back in front of the read position. The two reserved
// bytes at the front of the input buffer make room for this even when the
// pair straddled a refill.
void pushBackMarker(DecoderContext &ctx, int code) {
    ctx.inputBuffer[ctx.inputPos - 1] = static_cast<uint8_t>(code);
    ctx.inputPos -= 2;
    ctx.inputBuffer[ctx.inputPos] = 0xFF;
}

// Adds bytes one at a time, with stuffing, markers and the end of the data.
void fillByBytes(DecoderContext &ctx, BitReader &bits) {
    while (bits.bitCount <= 56) {
        if (bits.markerReached) {
            // Every bit below bitCount is already 0: they become the zero
            // bits that stand for the data after the marker.
            bits.bitCount = 64;
            return;
        }
        if (bits.dataEnded) {
            // Each missing byte reads as 0xFF.
            bits.bitBuffer |= ~uint64_t{0} >> bits.bitCount;
            bits.bitCount = 64;
            return;
        }
        int c = readByte(ctx);
        if (c == 0xFF) {
            int next = readByte(ctx);
            if (next != 0) {
                // A marker, or the end of the data right after 0xFF.
                pushBackMarker(ctx, next);
                bits.markerReached = true;
                continue;
            }
        } else if (c < 0) {
            bits.dataEnded = true;
            continue;
        }
        bits.bitBuffer |= static_cast<uint64_t>(c) << (56 - bits.bitCount);
        bits.bitCount += 8;
    }
}

// Notes how far the buffered input goes on without a 0xFF.
void findClearEnd(DecoderContext &ctx) {
    const uint8_t *from = ctx.inputBuffer + ctx.inputPos;
    const void *ff =
        std::memchr(from, 0xFF, static_cast<size_t>(std::max(ctx.inputEnd - ctx.inputPos, 0)));
    ctx.clearEnd = ff != nullptr
                       ? static_cast<int32_t>(static_cast<const uint8_t *>(ff) - ctx.inputBuffer)
                       : ctx.inputEnd;
}

}  // namespace

void refillBitsSlow(DecoderContext &ctx, BitReader &bits) {
    fillByBytes(ctx, bits);
    findClearEnd(ctx);
}

void resyncAtRestart(DecoderContext &ctx) {
    ctx.bits = BitReader{};
    // The data ending before the marker is as corrupt as a wrong marker.
    int code = searchMarker(ctx);
    LosslessImageInfo &info = ctx.info;
    if (code != kMarkerRST0 + info.nextRestartIndex) {
        errorHook("Error: Corrupt JPEG data.  Exiting...\n");
    }
    info.restartRowsLeft = info.restartRows;
    info.nextRestartIndex = static_cast<int16_t>((info.nextRestartIndex + 1) & 7);
}

}  // namespace zirconv::lossless
