#include "lossless/encoder/huffman.h"

#include <algorithm>
#include <vector>

namespace zirconv::lossless {

namespace {

// The free all-ones code is given to a stand-in symbol of weight 0, after the
// real categories: the lengths come out as if it were coded, and it is left
// out of the table.
constexpr int kStandIn = kEncoderCategoryCount;
constexpr int kSymbolSlots = kEncoderCategoryCount + 1;

// A coin of the length-limited construction: a leaf, or a package of two
// coins of the level below, with how often each symbol is inside.
struct Coin {
    uint64_t weight = 0;
    uint8_t uses[kSymbolSlots] = {};
};

}  // namespace

EncoderHuffmanTable optimalHuffmanTable(const uint64_t (&histogram)[kEncoderCategoryCount]) {
    // Leaves by increasing weight; the stand-in (weight 0) comes first and so
    // gets the longest code.
    std::vector<Coin> leaves;
    Coin standIn;
    standIn.uses[kStandIn] = 1;
    leaves.push_back(standIn);
    for (int s = 0; s < kEncoderCategoryCount; ++s) {
        if (histogram[s] == 0) continue;
        Coin leaf;
        leaf.weight = histogram[s];
        leaf.uses[s] = 1;
        leaves.push_back(leaf);
    }
    std::stable_sort(leaves.begin() + 1, leaves.end(),
                     [](const Coin &a, const Coin &b) { return a.weight < b.weight; });

    // Package-merge: the cheapest 2n - 2 coins after 15 rounds of pairing
    // and merging with the leaves give each symbol's code length as the
    // number of coins it is in. Equal weights keep leaves first.
    std::vector<Coin> list = leaves;
    for (int level = 1; level < kLongestCode; ++level) {
        std::vector<Coin> packages;
        for (size_t i = 0; i + 1 < list.size(); i += 2) {
            Coin package;
            package.weight = list[i].weight + list[i + 1].weight;
            for (int s = 0; s < kSymbolSlots; ++s) {
                package.uses[s] = static_cast<uint8_t>(list[i].uses[s] + list[i + 1].uses[s]);
            }
            packages.push_back(package);
        }
        std::vector<Coin> merged;
        merged.reserve(leaves.size() + packages.size());
        std::merge(leaves.begin(), leaves.end(), packages.begin(), packages.end(),
                   std::back_inserter(merged),
                   [](const Coin &a, const Coin &b) { return a.weight < b.weight; });
        list.swap(merged);
    }
    uint8_t lengths[kSymbolSlots] = {};
    size_t taken = 2 * leaves.size() - 2;
    for (size_t i = 0; i < taken && i < list.size(); ++i) {
        for (int s = 0; s < kSymbolSlots; ++s)
            lengths[s] = static_cast<uint8_t>(lengths[s] + list[i].uses[s]);
    }
    uint8_t categoryLengths[kEncoderCategoryCount];
    std::copy(lengths, lengths + kEncoderCategoryCount, categoryLengths);
    return huffmanTableFromLengths(categoryLengths);
}

EncoderHuffmanTable fixedHuffmanTable() {
    // Categories 0 to 6 get 3 bits, each further category one bit more, up to
    // 13 bits for category 16; the free all-ones code of 13 bits completes
    // the code space.
    uint8_t lengths[kEncoderCategoryCount];
    for (int s = 0; s < kEncoderCategoryCount; ++s) {
        lengths[s] = static_cast<uint8_t>(s <= 6 ? 3 : s - 3);
    }
    return huffmanTableFromLengths(lengths);
}

EncoderHuffmanTable huffmanTableFromLengths(const uint8_t (&lengths)[kEncoderCategoryCount]) {
    EncoderHuffmanTable table;
    uint32_t next = 0;
    for (int length = 1; length <= kLongestCode; ++length) {
        for (int s = 0; s < kEncoderCategoryCount; ++s) {
            if (lengths[s] != length) continue;
            table.code[s] = static_cast<uint16_t>(next++);
            table.length[s] = static_cast<uint8_t>(length);
            table.values[table.valueCount++] = static_cast<uint8_t>(s);
            ++table.bits[length];
        }
        next <<= 1;
    }
    return table;
}

}  // namespace zirconv::lossless
