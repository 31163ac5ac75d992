// Canonical code generation (T.81 Annex C) and the decoder tables of Annex F,
// with two look-ups on top: an 8-bit one from the next bits to code length
// and symbol, and a wider one that turns the next bits into the difference
// (see huffman_tables.h).
#include "lossless/decoder/huffman_tables.h"

#include <algorithm>
#include <cstring>

#include "lossless/decoder/error_hook.h"

namespace zirconv::lossless {

namespace {

constexpr int kMaxCodes = 256;

// The entry of one index of the difference look-up, whose leading `length`
// bits are the code `code` of `symbol`.
uint32_t differenceEntry(uint32_t index, int length, uint32_t code, uint32_t symbol) {
    constexpr int bitsIndexed = kDifferenceLookupBits;
    const int category = static_cast<int>(symbol);
    const int total = symbol == 16 ? length : length + category;
    // The sign of the difference is the first extra bit, so the index must
    // hold it.
    const bool signInIndex = category == 0 || category == 16 || length < bitsIndexed;
    if (symbol > 16 || total > kFastBitsMax || !signInIndex)
        return static_cast<uint32_t>(length) << 8 | symbol << 16;
    // The top `total` bits read as a number: code << category | extra bits.
    int32_t offset;
    if (category == 0) {
        offset = -static_cast<int32_t>(code);
    } else if (category == 16) {
        offset = kCategory16Difference - static_cast<int32_t>(code);
    } else {
        offset = -static_cast<int32_t>(code << category);
        uint32_t firstExtraBit = (index >> (bitsIndexed - length - 1)) & 1;
        if (firstExtraBit == 0) offset += 1 - (1 << category);
    }
    return static_cast<uint32_t>(total) | static_cast<uint32_t>(offset) << 8;
}

// Fills the difference look-up from the codes: every index whose leading
// bits are a code gets that code's entry.
void buildDifferenceLookup(HuffmanTable &table, const uint8_t *sizes, const uint32_t *codes,
                           int codeCount) {
    constexpr int bitsIndexed = kDifferenceLookupBits;
    std::memset(table.differenceLookup, 0, sizeof table.differenceLookup);
    for (int p = 0; p < codeCount; ++p) {
        int length = sizes[p];
        if (length > bitsIndexed) break;  // sizes only grow from here
        uint32_t first = codes[p] << (bitsIndexed - length);
        uint32_t count = 1u << (bitsIndexed - length);
        for (uint32_t index = first; index < first + count; ++index)
            table.differenceLookup[index] =
                differenceEntry(index, length, codes[p], table.HUFFVAL[p]);
    }
    for (int index = 0; index < kDifferenceLookupEntries; ++index) {
        const uint32_t entry = table.differenceLookup[index];
        table.differenceOffset[index] = lookupTotalBits(entry) != 0 ? lookupOffset(entry) : 0;
    }
}

}  // namespace

void buildDecodingTables(HuffmanTable &table) {
    // HUFFSIZE: the length of every code, in order, ended by 0.
    uint8_t sizes[kMaxCodes + 1];
    int codeCount = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.BITS[length]; ++i) {
            // readDHT refuses more than 256 codes; a table filled by other
            // means must not overrun either.
            if (codeCount == kMaxCodes) errorHook("Bogus Huffman table definition");
            sizes[codeCount++] = static_cast<uint8_t>(length);
        }
    }
    sizes[codeCount] = 0;

    // HUFFCODE: consecutive codes within a length; the next length goes on
    // from the last code, doubled. A code that no longer fits its length
    // means the counts over-fill the code space.
    uint32_t codes[kMaxCodes];
    uint32_t code = 0;
    int length = sizes[0];
    for (int p = 0; sizes[p] != 0;) {
        while (sizes[p] == length) {
            if (code >= (1u << length)) errorHook("Bogus Huffman table definition");
            codes[p++] = code++;
        }
        code <<= 1;
        ++length;
    }

    for (int L = 1, p = 0; L <= 16; ++L) {
        if (table.BITS[L] != 0) {
            table.VALPTR[L] = static_cast<int16_t>(p);
            table.MINCODE[L] = static_cast<uint16_t>(codes[p]);
            p += table.BITS[L];
            table.MAXCODE[L] = static_cast<int32_t>(codes[p - 1]);
        } else {
            table.MAXCODE[L] = -1;
        }
    }
    table.MAXCODE[17] = 0xFFFFF;

    std::memset(table.lookaheadLength, 0, sizeof table.lookaheadLength);
    for (int p = 0; p < codeCount && sizes[p] <= 8; ++p) {
        int s = sizes[p];
        uint32_t first = codes[p] << (8 - s);
        uint32_t last = first | ((1u << (8 - s)) - 1);
        for (uint32_t index = first; index <= last; ++index) {
            table.lookaheadLength[index] = s;
            table.lookaheadSymbol[index] = table.HUFFVAL[p];
        }
    }

    buildDifferenceLookup(table, sizes, codes, codeCount);
}

bool sameCodes(const HuffmanTable &a, const HuffmanTable &b) {
    if (std::memcmp(a.BITS, b.BITS, sizeof a.BITS) != 0) return false;
    size_t symbols = 0;
    for (int length = 1; length <= 16; ++length) symbols += a.BITS[length];
    return std::memcmp(a.HUFFVAL, b.HUFFVAL, std::min(symbols, sizeof a.HUFFVAL)) == 0;
}

}  // namespace zirconv::lossless
