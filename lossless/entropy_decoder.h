// Decoding of one difference value: a Huffman-coded magnitude category s,
// then s extra bits giving the signed difference (category 0: difference 0;
// category 16: 32768 with no extra bits).
#pragma once

#include <cstdint>

#include "lossless/bit_reader.h"
#include "lossless/huffman_tables.h"

namespace zirconv::lossless {

// One Huffman code, through the 8-bit lookahead for codes of up to 8 bits
// and MAXCODE for longer ones. Fails with "Corrupt JPEG data: bad Huffman
// code" when no code of 16 bits or less matches.
int decodeCategory(DecoderContext &ctx, BitReader &bits, const HuffmanTable &table);

// One difference, category by decodeCategory; symbols above 16 fail the
// decode like a bad code.
int32_t decodeDifference(DecoderContext &ctx, BitReader &bits, const HuffmanTable &table);

// The rest of nextDifference, for entries of the difference look-up that do
// not hold a whole difference.
int32_t nextDifferenceSlow(DecoderContext &ctx, BitReader &bits, const HuffmanTable &table,
                           uint32_t entry);

// Samples decoded in a run after one refill check; the one-look-up path takes
// at most kDifferenceLookupBits bits per sample, so kRunBits cover a run.
constexpr int kRunSamples = 3;
constexpr int32_t kRunBits = kRunSamples * kDifferenceLookupBits;

// Makes sure of the bits for a run of kRunSamples differences.
[[gnu::always_inline]] inline void ensureRunBits(DecoderContext &ctx, BitReader &bits) {
    if (bits.bitCount < kRunBits) refillBits(ctx, bits);
}

// One difference, for a caller that made sure of kDifferenceLookupBits bits:
// the same result as decodeDifference (modulo 2^16), in one look-up for the
// common short codes. The rarer paths top the reader up to a whole sample's
// worth themselves, and leave at least kRunBits behind, so a run of
// kRunSamples needs one check only.
[[gnu::always_inline]] inline int32_t nextDifferenceUnchecked(DecoderContext &ctx, BitReader &bits,
                                                              const HuffmanTable &table) {
    uint32_t entry = table.differenceLookup[peekBits(bits, kDifferenceLookupBits)];
    uint32_t used = lookupTotalBits(entry);
    if (__builtin_expect(used != 0, 1)) {
        consumeBits(bits, static_cast<int>(used));
        return lookupDifference(entry);
    }
    // A short code with many extra bits, common in images of more than 8
    // bits: still inline, with its own top-up.
    uint32_t category = lookupSymbol(entry);
    if (lookupCodeLength(entry) != 0 && category >= 1 && category <= 15) {
        if (bits.bitCount < kBitsPerSampleMax) refillBits(ctx, bits);
        consumeBits(bits, static_cast<int>(lookupCodeLength(entry)));
        int extra = static_cast<int>(category);
        int32_t difference = extendDifference(takeBits(bits, extra), extra);
        ensureRunBits(ctx, bits);
        return difference;
    }
    BitReader copy = bits;  // keeps `bits` in registers, as in refillBits
    int32_t difference = nextDifferenceSlow(ctx, copy, table, entry);
    bits = copy;
    return difference;
}

// One difference, with its own refill check.
[[gnu::always_inline]] inline int32_t nextDifference(DecoderContext &ctx, BitReader &bits,
                                                     const HuffmanTable &table) {
    if (bits.bitCount < kDifferenceLookupBits) refillBits(ctx, bits);
    return nextDifferenceUnchecked(ctx, bits, table);
}

}  // namespace zirconv::lossless
