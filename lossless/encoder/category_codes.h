// How the coder turns a difference into bits: its magnitude category, and
// per category the Huffman code followed by the extra bits that pick the
// difference within the category.
#pragma once

#include <cstdint>

#include "lossless/encoder/bit_writer.h"
#include "lossless/encoder/huffman.h"

namespace zirconv::lossless {

// The magnitude category of a difference in -32767..32768: the bit length
// of its absolute value (0 for 0, 16 for 32768).
[[gnu::always_inline]] inline uint32_t categoryOf(int32_t difference) {
    uint32_t magnitude = static_cast<uint32_t>(difference < 0 ? -difference : difference);
    return 31 - static_cast<uint32_t>(__builtin_clz(2 * magnitude + 1));
}

// A table laid out for the coding loop: per category the code, its length
// plus the extra bits, and the mask of the extra bits (none for category 16,
// whose difference 32768 is implied).
struct CategoryCodes {
    uint32_t code[kEncoderCategoryCount];
    uint32_t extraBits[kEncoderCategoryCount];
    uint32_t extraMask[kEncoderCategoryCount];
    uint32_t totalBits[kEncoderCategoryCount];

    explicit CategoryCodes(const EncoderHuffmanTable &table) {
        for (int s = 0; s < kEncoderCategoryCount; ++s) {
            uint32_t extra = s < 16 ? static_cast<uint32_t>(s) : 0;
            code[s] = table.code[s];
            extraBits[s] = extra;
            extraMask[s] = (1u << extra) - 1;
            totalBits[s] = table.length[s] + extra;
        }
    }

    // Code and extra bits of one difference: a negative difference sends
    // its value minus one in the low bits.
    template <bool kStuffed>
    [[gnu::always_inline]] inline void put(BitCursorOf<kStuffed> &cursor,
                                           int32_t difference) const {
        uint32_t category = categoryOf(difference);
        uint32_t extra =
            static_cast<uint32_t>(difference + (difference >> 31)) & extraMask[category];
        cursor.put((code[category] << extraBits[category]) | extra,
                   static_cast<int32_t>(totalBits[category]));
    }
};

}  // namespace zirconv::lossless
