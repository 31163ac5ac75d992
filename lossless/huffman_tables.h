// Derivation of the decoding arrays of a Huffman table, and the per-scan
// set-up that builds them.
#pragma once

#include <cstdint>

#include "lossless/decoder_context.h"

namespace zirconv::lossless {

// Packing of HuffmanTable::differenceLookup entries:
//   bits 0..7   total bits of code and extra bits when the entry is complete,
//               0 when the difference cannot be had from this entry alone
//   bits 8..15  length of the code, when the code fits the index bits
//   bits 16..31 complete: the difference modulo 2^16 (read back as int16);
//               otherwise bits 16..23 hold the code's symbol
inline uint32_t lookupTotalBits(uint32_t entry) { return entry & 0xFF; }
inline uint32_t lookupCodeLength(uint32_t entry) { return (entry >> 8) & 0xFF; }
inline uint32_t lookupSymbol(uint32_t entry) { return (entry >> 16) & 0xFF; }
inline int32_t lookupDifference(uint32_t entry) { return static_cast<int32_t>(entry) >> 16; }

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

// Checks the sampling factors, chooses the row layout and allocates the two
// row buffers.
void setUpRows(DecoderContext &ctx);

// Builds the tables of the scan's components (each must be defined) and sets
// the restart countdown up.
void prepareScan(DecoderContext &ctx);

}  // namespace zirconv::lossless
