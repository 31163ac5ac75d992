// Huffman tables of the encoder: built for an image's category histogram
// (optimal codes of at most 16 bits), or the fixed table of the one-pass
// mode. A lossless scan codes the magnitude categories 0 to 16.
//
// No table ever gives a category the code made of one bits only: that code
// point stays free, so the one bits that pad the last byte of a segment can
// never be read as a code.
#pragma once

#include <cstdint>

namespace zirconv::lossless {

constexpr int kEncoderCategoryCount = 17;
constexpr int kLongestCode = 16;

struct EncoderHuffmanTable {
    // As DHT carries the table: counts of codes per length 1..16 (bits[0]
    // unused) and the categories in code order.
    uint8_t bits[kLongestCode + 1] = {};
    uint8_t values[kEncoderCategoryCount] = {};
    int32_t valueCount = 0;
    // Per category: its code and the code's length (0: the category has no
    // code, which only happens to categories the image never uses).
    uint16_t code[kEncoderCategoryCount] = {};
    uint8_t length[kEncoderCategoryCount] = {};
};

// The table with the fewest coded bits for this histogram among the tables
// whose codes are at most 16 bits long and leave the all-ones code free.
// Categories that never occur get no code; at least one count must be
// nonzero.
EncoderHuffmanTable optimalHuffmanTable(const uint64_t (&histogram)[kEncoderCategoryCount]);

// The table of the one-pass mode: short codes for the small categories of
// smooth images, every category coded.
EncoderHuffmanTable fixedHuffmanTable();

// Canonical codes for the given code lengths (0: no code). The lengths must
// leave room for one more code of the longest length, which stays unused.
EncoderHuffmanTable huffmanTableFromLengths(const uint8_t (&lengths)[kEncoderCategoryCount]);

}  // namespace zirconv::lossless
