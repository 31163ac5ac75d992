// Derivation of the decoding arrays of a Huffman table.
#pragma once

#include <cstdint>

#include "lossless/decoder/decoder_context.h"

namespace zirconv::lossless {

// Code and extra bits of a sample that the difference look-up decodes on its
// own. Three such samples fit the 57 bits a refill guarantees, so a run of
// three needs one refill check; 19 bits still cover the usual samples of
// noisy 16-bit data (a short code and up to 13-14 extra bits).
constexpr int32_t kFastBitsMax = 19;

// Packing of HuffmanTable::differenceLookup entries:
//   bits 0..7   total bits of code and extra bits when the look-up decodes the
//               sample on its own (1..kFastBitsMax), 0 when it cannot: a
//               longer code, more extra bits, a first extra bit beyond the
//               index, or a symbol above 16
//   bits 8..31  decoded on its own: a signed offset. The top `total` bits of
//               the bit buffer, read as a number (code and extra bits, the
//               extra bits lowest), plus the offset give the difference: the
//               offset takes the code away and, where the first extra bit
//               (always inside the index) is 0, turns the extra bits into
//               the negative difference they stand for.
//               Otherwise bits 8..15 hold the code's length, when the code
//               fits the index bits (0 when it does not), and bits 16..23
//               its symbol.
// So every such sample takes the same few steps, whatever its category: two
// shifts of the bit buffer by amounts the entry gives (its low six bits are
// `total`, so the shifts by total and by 64 - total need no extraction) and
// one add, with no branch on the data.
inline uint32_t lookupTotalBits(uint32_t entry) {
    return static_cast<uint8_t>(entry);
}
inline int32_t lookupOffset(uint32_t entry) {
    return static_cast<int32_t>(entry) >> 8;
}
inline uint32_t lookupCodeLength(uint32_t entry) {
    return (entry >> 8) & 0xFF;
}
inline uint32_t lookupSymbol(uint32_t entry) {
    return (entry >> 16) & 0xFF;
}

// The signed difference coded by `category` (1..15) extra bits `bits`: small
// values stand for negative differences (T.81 F.2.2.1).
inline int32_t extendDifference(uint32_t bits, int category) {
    int32_t value = static_cast<int32_t>(bits);
    return value < (1 << (category - 1)) ? value + 1 - (1 << category) : value;
}

// Category 16 has no extra bits: its difference is 32768.
constexpr int32_t kCategory16Difference = 32768;

// From BITS and HUFFVAL: MINCODE, MAXCODE, VALPTR, the 8-bit lookahead and
// the difference look-up. A table whose counts over-fill the code space is
// refused ("Bogus Huffman table definition").
void buildDecodingTables(HuffmanTable &table);

// Whether two tables hold the same codes (the same BITS and HUFFVAL), so that
// every array derived from them is the same too.
bool sameCodes(const HuffmanTable &a, const HuffmanTable &b);

}  // namespace zirconv::lossless
