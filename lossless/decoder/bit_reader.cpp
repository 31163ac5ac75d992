#include "lossless/decoder/bit_reader.h"

#include <algorithm>
#include <cstring>

#include "lossless/decoder/byte_input.h"
#include "lossless/decoder/error_hook.h"
#include "lossless/decoder/markers.h"

namespace zirconv::lossless {

namespace {

// Notes how far the buffered input goes on without a 0xFF.
void findClearEnd(DecoderContext &ctx) {
    const uint8_t *from = ctx.input + ctx.inputPos;
    const void *ff =
        std::memchr(from, 0xFF, static_cast<size_t>(std::max(ctx.inputEnd - ctx.inputPos, 0)));
    ctx.clearEnd = ff != nullptr
                       ? static_cast<int32_t>(static_cast<const uint8_t *>(ff) - ctx.input)
                       : ctx.inputEnd;
}

// Adds bytes one at a time: those of the clear stretch without looking at
// them, then a 0xFF (with its stuffed 0x00, or as a marker), the end of the
// buffered input or the end of the data, after which the next clear stretch
// is looked for once.
void fillByBytes(DecoderContext &ctx, BitReader &bits) {
    bits.bitCount = static_cast<uint32_t>(bits.held());
    while (bits.bitCount <= 56) {
        if (bits.markerReached) {
            // Every bit below bitCount is already 0: they become the zero
            // bits that stand for the data after the marker.
            ctx.madeUpBits += 64 - bits.bitCount;
            bits.bitCount = 64;
            return;
        }
        if (bits.dataEnded) {
            // Each missing byte reads as 0xFF.
            ctx.madeUpBits += 64 - bits.bitCount;
            bits.bitBuffer |= ~uint64_t{0} >> bits.bitCount;
            bits.bitCount = 64;
            return;
        }
        if (ctx.inputPos < ctx.clearEnd) {
            // The clear bytes that fit, in one word when the buffer holds
            // eight bytes from here; the bytes after them are masked off,
            // as they may be a marker's.
            int32_t take = std::min(ctx.clearEnd - ctx.inputPos,
                                    static_cast<int32_t>(64 - bits.bitCount) >> 3);
            const uint8_t *from = ctx.input + ctx.inputPos;
            if (ctx.inputPos + 8 <= ctx.inputReadable) {
                uint64_t word;
                std::memcpy(&word, from, sizeof word);
                word = __builtin_bswap64(word) & ~uint64_t{0} << (64 - 8 * take);
                bits.bitBuffer |= word >> bits.bitCount;
            } else {
                for (int32_t i = 0; i < take; ++i)
                    bits.bitBuffer |= static_cast<uint64_t>(from[i])
                                      << (56 - bits.bitCount - 8 * i);
            }
            bits.bitCount += static_cast<uint32_t>(8 * take);
            ctx.inputPos += take;
            continue;
        }
        int c = readByte(ctx);
        if (c == 0xFF) {
            int next = readByte(ctx);
            if (next != 0) {
                // A marker, or the end of the data right after 0xFF.
                putBackMarker(ctx, next);
                bits.markerReached = true;
                ctx.dataStopCode = next;
                ctx.clearEnd = ctx.inputPos;  // the stretch ends at the marker
                continue;
            }
        } else if (c < 0) {
            bits.dataEnded = true;
            ctx.dataStopCode = -1;
            continue;
        }
        bits.bitBuffer |= static_cast<uint64_t>(c) << (56 - bits.bitCount);
        bits.bitCount += 8;
        if (ctx.clearEnd <= ctx.inputPos) findClearEnd(ctx);
    }
}

[[noreturn]] void dataEndsBefore(const LosslessImageInfo &info, int32_t row) {
    fail(ZIRCONV_DATA_ENDS_EARLY, "the scan's coded data ends before row %d of %d", row,
         info.height);
}

}  // namespace

void refillBitsSlow(DecoderContext &ctx, BitReader &bits) {
    fillByBytes(ctx, bits);
    if (ctx.clearEnd <= ctx.inputPos) findClearEnd(ctx);
    bits.inputPos = ctx.inputPos;
    bits.clearLimit = ctx.clearEnd - 8;
}

void startBits(DecoderContext &ctx) {
    ctx.bits = BitReader{};
    ctx.madeUpBits = 0;
    ctx.dataStopCode = -1;
}

void requireRowCovered(const DecoderContext &ctx, int32_t row) {
    requireDataCovered(ctx, ctx.bits, row);
}

void noteDataEndWithinReach(DecoderContext &ctx, const BitReader &bits) {
    if (bits.markerReached || bits.dataEnded || ctx.inputEnded) return;
    // The data bytes from those the reader holds up to 64 bits past its
    // place: as far as its read-ahead can ever have gone from there.
    for (int32_t need = (64 - static_cast<int32_t>(bits.held()) + 7) / 8; need > 0; --need) {
        // Stops at the end of the input (which the input notes), or at a
        // marker, after which the reader would not have read either.
        const int c = readByte(ctx);
        if (c < 0 || (c == 0xFF && readByte(ctx) != 0)) return;
    }
}

void requireDataCovered(const DecoderContext &ctx, const BitReader &bits, int32_t row) {
    if (ctx.madeUpBits <= static_cast<uint64_t>(bits.held())) return;
    // Data cut short by the restart marker that was due is damage within
    // the interval, which the next interval recovers from.
    const LosslessImageInfo &info = ctx.info;
    if (info.restartRows != 0 && ctx.dataStopCode == kMarkerRST0 + info.nextRestartIndex) return;
    dataEndsBefore(info, row);
}

void resyncAtRestart(DecoderContext &ctx) {
    startBits(ctx);
    // The data ending before the marker is as corrupt as a wrong marker.
    int code = searchMarker(ctx);
    LosslessImageInfo &info = ctx.info;
    // For the calls of 1.1, the data ends where no restart marker follows:
    // at another marker or the end of the input.
    const bool restartMarker = code >= kMarkerRST0 && code <= kMarkerRST7;
    if (!restartMarker && ctx.target.kind != OutputKind::LegacyBytes) {
        dataEndsBefore(info, info.rowsWritten);
    }
    if (code != kMarkerRST0 + info.nextRestartIndex) {
        errorHook("Error: Corrupt JPEG data.  Exiting...\n");
    }
    info.restartRowsLeft = info.restartRows;
    info.nextRestartIndex = static_cast<int16_t>((info.nextRestartIndex + 1) & 7);
}

}  // namespace zirconv::lossless
