// Huffman tables for the test encoder of lossless JPEG streams: the table as a
// DHT segment carries it (code counts per length and the symbols in code
// order), the canonical codes derived from it, and tables built from symbol
// frequencies with code lengths limited to 16 bits.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zirconv_test {

// The symbols of a lossless scan are the magnitude categories 0 to 16.
constexpr int kLosslessCategoryCount = 17;

struct HuffmanTableSpec {
    // bits[L] = number of codes of length L (1..16); bits[0] is unused.
    std::array<uint8_t, 17> bits{};
    // Symbols in order of increasing code length, as a DHT segment lists them.
    std::vector<uint8_t> huffval;

    // A table giving symbol s a code of codeLengths[s] bits; 0 leaves s out.
    // Symbols of equal length get their codes in increasing symbol order.
    static HuffmanTableSpec fromCodeLengths(const std::vector<int> &codeLengths);

    // Throws std::invalid_argument unless the counts describe a prefix code
    // whose codes all fit their lengths and huffval holds one symbol per code.
    void validate() const;
};

// Code and length for each symbol 0..255; length 0 marks a symbol the table
// does not hold.
struct HuffmanCodes {
    std::array<uint16_t, 256> code{};
    std::array<uint8_t, 256> length{};
};

// Canonical code assignment: consecutive codes within a length, the next
// length starting at twice the code after the last of the previous one.
HuffmanCodes huffmanCodesFor(const HuffmanTableSpec &table);

// An optimal table for the given symbol frequencies, limited to 16-bit codes.
// No symbol receives a code made of one bits only: that code point is kept
// free, so padding bits can never complete a code. Symbols of frequency 0
// get no code; at least one frequency must be positive.
HuffmanTableSpec optimalHuffmanTable(const std::array<uint64_t, 256> &frequencies);

}  // namespace zirconv_test
