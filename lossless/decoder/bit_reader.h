// Bit input of the entropy-coded data of a scan.
//
// Inside a scan a 0xFF data byte is followed by a stuffed 0x00, which is
// dropped. Any other byte after 0xFF makes a marker: the data ends there. The
// marker is put back into the input for the restart search or the marker
// reader, and from then on the bit reader supplies zero bits. When the data
// simply stops (no marker), each missing byte reads as 0xFF, that is one bits,
// and the stream, having said it has ended, is not asked again.
//
// The bits below bitCount are 0, or, after a refill of whole words, the
// leading bits of the next byte still in the input: every path that adds
// that byte later ORs it in at the same place, and one that stops before it
// (a marker, the end of the data) only gets there after adding it.
//
// Decoding a sample by way of the Huffman tables first makes sure of 32 bits,
// enough for the longest code (16 bits) and its extra bits (15), so it never
// checks again; the one-look-up path needs at most kFastBitsMax bits. Bytes
// free of 0xFF are taken up to eight at a time; only a 0xFF, or the end of
// the input buffer, takes the byte-wise path.
#pragma once

#include <cstdint>
#include <cstring>

#include "lossless/decoder/decoder_context.h"
#include "lossless/decoder/hot_inline.h"

namespace zirconv::lossless {

constexpr int32_t kBitsPerSampleMax = 32;

// Tops the reader up byte by byte, with stuffing, markers and the end of the
// data handled.
void refillBitsSlow(DecoderContext &ctx, BitReader &bits);

// True when one of the eight bytes of x is 0xFF.
inline bool hasByteFF(uint64_t x) {
    uint64_t inverted = ~x;
    return ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
}

// Tops the reader up to at least 57 bits (bitCount below 57 on entry).
// Words known to be free of 0xFF go in whole, with one comparison; the
// byte-wise path deals with the rest and finds how far the next clear
// stretch goes.
ZIRCONV_HOT void refillBits(DecoderContext &ctx, BitReader &bits) {
    int32_t pos = bits.inputPos;
    if (pos <= bits.clearLimit) {
        uint64_t next;
        std::memcpy(&next, ctx.input + pos, sizeof next);
        next = __builtin_bswap64(next);
        // Takes the whole bytes that fit and lets the next byte's leading
        // bits come in below bitCount too: they are that byte's own bits,
        // so the byte-wise path, which ORs the byte in at the same place
        // when it gets to it, leaves them as they are.
        const int32_t held = bits.held();
        int32_t bytes = (64 - held) >> 3;
        bits.bitBuffer |= next >> held;
        bits.bitCount = static_cast<uint32_t>(held + 8 * bytes);
        bits.inputPos = pos + bytes;
        ctx.inputPos = pos + bytes;
        return;
    }
    // Through a copy: the row loops' reader never has its address taken, so
    // it stays in registers.
    BitReader copy = bits;
    refillBitsSlow(ctx, copy);
    bits = copy;
}

ZIRCONV_HOT void ensureBits(DecoderContext &ctx, BitReader &bits) {
    if (bits.held() < kBitsPerSampleMax) refillBits(ctx, bits);
}

// The next n (1..32) bits, not consumed.
inline uint32_t peekBits(const BitReader &bits, int n) {
    return static_cast<uint32_t>(bits.bitBuffer >> (64 - n));
}

inline void consumeBits(BitReader &bits, int n) {
    bits.bitBuffer <<= n;
    bits.bitCount -= static_cast<uint32_t>(n);
}

inline uint32_t takeBits(BitReader &bits, int n) {
    uint32_t value = peekBits(bits, n);
    consumeBits(bits, n);
    return value;
}

// A new bit reader, at the start of a scan's coded data.
void startBits(DecoderContext &ctx);

// Refuses (ZIRCONV_DATA_ENDS_EARLY) a row decoded from bits that were made
// up after the coded data ended: at a marker other than the restart marker
// due next, or at the end of the input. Bits a refill only looked ahead at
// do not count.
void requireRowCovered(const DecoderContext &ctx, int32_t row);
// The same for a reader in the middle of row `row`.
void requireDataCovered(const DecoderContext &ctx, const BitReader &bits, int32_t row);
// Before a failure in the coded data: reads on, as the reader would, as far
// as 64 bits past the reader's place, so that whether the input is seen to
// end (ctx.inputEnded, which makes the failure the data's end) depends on
// that place alone, not on how far the reader happened to have read ahead.
void noteDataEndWithinReach(DecoderContext &ctx, const BitReader &bits);

// Called at a row that starts a restart interval: drops the bits left of the
// interval that ends, finds the next marker and requires it to be the RSTn
// due next (RST0 follows RST7).
void resyncAtRestart(DecoderContext &ctx);

}  // namespace zirconv::lossless
