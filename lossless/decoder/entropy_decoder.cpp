#include "lossless/decoder/entropy_decoder.h"

#include "lossless/decoder/bit_reader.h"
#include "lossless/decoder/error_hook.h"

namespace zirconv::lossless {

namespace {

// A code no table has. Where the reader had already gone past the end of
// the coded data, the calls of 1.1 report the data's end rather than the
// made-up bits' code; so they do where the input ends within the reader's
// reach of its place.
[[noreturn]] void badCode(DecoderContext &ctx, const BitReader &bits) {
    if (ctx.target.kind != OutputKind::LegacyBytes) {
        requireDataCovered(ctx, bits, ctx.info.rowsWritten);
        noteDataEndWithinReach(ctx, bits);
    }
    errorHook("Corrupt JPEG data: bad Huffman code");
}

int32_t differenceOfCategory(DecoderContext &ctx, BitReader &bits, int category) {
    if (category == 0) return 0;
    if (category == 16) return kCategory16Difference;
    if (category > 16) badCode(ctx, bits);
    return extendDifference(takeBits(bits, category), category);
}

}  // namespace

int decodeCategory(DecoderContext &ctx, BitReader &bits, const HuffmanTable &table) {
    ensureBits(ctx, bits);
    uint32_t peek = peekBits(bits, 8);
    if (int length = table.lookaheadLength[peek]; length != 0) {
        consumeBits(bits, length);
        return table.lookaheadSymbol[peek];
    }
    // At least 32 bits are held, so the up to 17 bits below are there.
    consumeBits(bits, 8);
    int32_t code = static_cast<int32_t>(peek);
    int length = 8;
    while (table.MAXCODE[length] < code) {
        code = 2 * code + static_cast<int32_t>(takeBits(bits, 1));
        ++length;
    }
    if (length > 16) badCode(ctx, bits);
    int index = table.VALPTR[length] + code - table.MINCODE[length];
    // Cannot miss for the tables buildDecodingTables accepts; kept so that no
    // table can make the look-up leave HUFFVAL.
    if (index < 0 || index > 255) badCode(ctx, bits);
    return table.HUFFVAL[index];
}

int32_t decodeDifference(DecoderContext &ctx, BitReader &bits, const HuffmanTable &table) {
    int category = decodeCategory(ctx, bits, table);
    return differenceOfCategory(ctx, bits, category);
}

int32_t nextDifferenceSlow(DecoderContext &ctx, BitReader &bits, const HuffmanTable &table,
                           uint32_t entry) {
    // Topping up appends below the bits held, so `entry` stays valid.
    ensureBits(ctx, bits);
    int length = static_cast<int>(lookupCodeLength(entry));
    int32_t difference;
    if (length == 0) {
        difference = decodeDifference(ctx, bits, table);  // a code longer than the index
    } else {
        consumeBits(bits, length);
        difference = differenceOfCategory(ctx, bits, static_cast<int>(lookupSymbol(entry)));
    }
    ensureRunBits(ctx, bits);
    return difference;
}

}  // namespace zirconv::lossless
