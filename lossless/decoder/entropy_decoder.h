// Decoding of one difference value: a Huffman-coded magnitude category s,
// then s extra bits giving the signed difference (category 0: difference 0;
// category 16: 32768 with no extra bits).
#pragma once

#include <cstdint>

#include "lossless/decoder/bit_reader.h"
#include "lossless/decoder/huffman_tables.h"

namespace zirconv::lossless {

// One Huffman code, through the 8-bit lookahead for codes of up to 8 bits
// and MAXCODE for longer ones. Fails with "Corrupt JPEG data: bad Huffman
// code" when no code of 16 bits or less matches.
int decodeCategory(DecoderContext &ctx, BitReader &bits, const HuffmanTable &table);

// One difference, category by decodeCategory; symbols above 16 fail the
// decode like a bad code.
int32_t decodeDifference(DecoderContext &ctx, BitReader &bits, const HuffmanTable &table);

// The rest of nextDifference, for entries of the difference look-up that do
// not decode the sample on their own. Leaves at least kRunBits behind.
int32_t nextDifferenceSlow(DecoderContext &ctx, BitReader &bits, const HuffmanTable &table,
                           uint32_t entry);

// Samples decoded in a run after one refill check: a refill leaves at least
// 57 bits, and the look-up decodes a sample on its own only when it takes at
// most kFastBitsMax of them.
constexpr int kRunSamples = 3;
constexpr int32_t kRunBits = kRunSamples * kFastBitsMax;
static_assert(kRunBits <= 57, "a refill must cover a run");

// Makes sure of the bits for `Count` (1..kRunSamples) differences. Right
// after a run the check nearly always finds the bits short, so it is as
// predictable as no check at all.
template <int Count = kRunSamples>
ZIRCONV_HOT void ensureBitsForSamples(DecoderContext &ctx, BitReader &bits) {
    static_assert(Count >= 1 && Count <= kRunSamples, "a run covers at most kRunSamples");
    if (bits.held() < Count * kFastBitsMax) refillBits(ctx, bits);
}

ZIRCONV_HOT void ensureRunBits(DecoderContext &ctx, BitReader &bits) {
    ensureBitsForSamples<kRunSamples>(ctx, bits);
}

// One difference, for a caller that made sure of kFastBitsMax bits: the same
// result as decodeDifference (modulo 2^16). Whatever the category, a sample
// whose code and extra bits the look-up covers takes one look-up, two shifts
// and an add (see the packing in huffman_tables.h): no branch depends on the
// data. The rare rest (long codes, very large categories) leaves this path
// through a branch that such data seldom takes, and tops the reader up to
// kRunBits itself, so that a run of kRunSamples still needs one check only.
ZIRCONV_HOT int32_t nextDifferenceUnchecked(DecoderContext &ctx, BitReader &bits,
                                            const uint32_t *lookup, const HuffmanTable &table) {
    // The shift amount as a register value: a constant shift needs a copy of
    // the buffer first, a shift by a register (BMI2) does not.
    int peekShift = 64 - kDifferenceLookupBits;
    asm("" : "+r"(peekShift));
    uint32_t entry = lookup[bits.bitBuffer >> peekShift];
    uint32_t total = lookupTotalBits(entry);
    if (__builtin_expect(total != 0, 1)) {
        // The entry's low six bits are `total`, so these shift by 64 - total
        // and by total.
        uint32_t codeAndExtra = static_cast<uint32_t>(bits.bitBuffer >> ((0u - entry) & 63));
        bits.bitBuffer <<= entry & 63;
        bits.bitCount -= entry;  // `total` from the low byte (see BitReader)
        return static_cast<int32_t>(codeAndExtra) + lookupOffset(entry);
    }
    BitReader copy = bits;  // keeps `bits` in registers, as in refillBits
    int32_t difference = nextDifferenceSlow(ctx, copy, table, entry);
    bits = copy;
    return difference;
}

ZIRCONV_HOT int32_t nextDifferenceUnchecked(DecoderContext &ctx, BitReader &bits,
                                            const HuffmanTable &table) {
    return nextDifferenceUnchecked(ctx, bits, table.differenceLookup, table);
}

// One difference, with its own refill check.
ZIRCONV_HOT int32_t nextDifference(DecoderContext &ctx, BitReader &bits, const uint32_t *lookup,
                                   const HuffmanTable &table) {
    ensureBitsForSamples<1>(ctx, bits);
    return nextDifferenceUnchecked(ctx, bits, lookup, table);
}

ZIRCONV_HOT int32_t nextDifference(DecoderContext &ctx, BitReader &bits,
                                   const HuffmanTable &table) {
    return nextDifference(ctx, bits, table.differenceLookup, table);
}

}  // namespace zirconv::lossless
