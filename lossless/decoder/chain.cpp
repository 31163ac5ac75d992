/*
 * Decodes one difference that its look-up entry cannot finish alone: the code's length comes from
 * the entry, an 8-bit look-ahead or a bit-by-bit search, and the category found sets how many
 * extra bits follow.
 */
#include "lossless/decoder/chain.h"

namespace zirconv::lossless {

[[gnu::noinline]] bool slowDifference(const CleanData &data, Chain &chain,
                                      const HuffmanTable &table, uint32_t entry,
                                      int32_t &difference) {
    refill(data, chain);
    int length = static_cast<int>(lookupCodeLength(entry));
    int category;
    if (length != 0) {
        take(chain, length);
        category = static_cast<int>(lookupSymbol(entry));
    } else {
        const uint32_t peek = static_cast<uint32_t>(chain.buffer >> 56);
        if (int short_ = table.lookaheadLength[peek]; short_ != 0) {
            take(chain, short_);
            category = table.lookaheadSymbol[peek];
        } else {
            take(chain, 8);
            int32_t code = static_cast<int32_t>(peek);
            length = 8;
            // Relies on a MAXCODE entry past 16 to end the search. With peek 254 above MAXCODE[8]
            // and a next bit of 1, code becomes 2 * 254 + 1 = 509 at length 9.
            while (table.MAXCODE[length] < code) {
                code = 2 * code + static_cast<int32_t>(take(chain, 1));
                ++length;
            }
            if (length > 16) return false;
            const int index = table.VALPTR[length] + code - table.MINCODE[length];
            if (index < 0 || index > 255) return false;
            category = table.HUFFVAL[index];
        }
    }
    // A symbol is a table byte and may exceed 16, whereas takeDifference shifts by an amount
    // derived from it.
    if (category > 16) return false;
    refill(data, chain);
    difference = takeDifference(chain.buffer, chain.count, static_cast<uint32_t>(category));
    // A run of samples after one check, as after a refill.
    refill(data, chain);
    return true;
}

}  // namespace zirconv::lossless
