// The DHT segment: Lh(16), then one or more tables, each an index byte
// (class in the high nibble, id in the low one), 16 counts of codes per
// length and the symbols. Lossless scans use class 0 and ids 0..3 only.
#include "lossless/decoder/huffman_segment.h"

#include <cstring>
#include <new>

#include "lossless/decoder/byte_input.h"
#include "lossless/decoder/error_hook.h"

namespace zirconv::lossless {

void readDHT(DecoderContext &ctx) {
    // The loop ends only when the lengths of the tables add up exactly to the
    // segment's; a short length lets the following bytes be read as tables
    // until a check fails. That cannot go on for ever: at the end of the data
    // every count reads as 0xFF and the sum check fails.
    int remaining = readWord(ctx) - 2;
    while (remaining != 0) {
        int index = readByte(ctx);
        uint8_t bits[17] = {};
        int total = 0;
        for (int length = 1; length <= 16; ++length) {
            bits[length] = static_cast<uint8_t>(readByte(ctx));
            total += bits[length];
        }
        if (total > 256) errorHook("Bogus DHT counts");
        uint8_t symbols[256] = {};
        for (int i = 0; i < total; ++i) symbols[i] = static_cast<uint8_t>(readByte(ctx));
        remaining -= 17 + total;
        if (index & 0x10) {
            // An AC table belongs to a DCT-coded image. The calls of 1.1 tell
            // such an image apart once its scan header is read; the legacy
            // import stops here.
            if (ctx.target.kind == OutputKind::LegacyBytes) {
                errorHook("Huffman table for lossless JPEG is not defined.\n");
            }
            ctx.acTableSeen = true;
            continue;
        }
        if (index > 3) errorHook("Bogus DHT index %d", index);
        std::unique_ptr<HuffmanTable> &slot = ctx.info.huffmanTables[index];
        if (!slot) {
            slot.reset(new (std::nothrow) HuffmanTable);
            if (!slot) fail(ZIRCONV_OUT_OF_MEMORY, "Can't malloc HuffmanTable\n");
        }
        std::memcpy(slot->BITS, bits, sizeof bits);
        std::memcpy(slot->HUFFVAL, symbols, sizeof symbols);
    }
}

}  // namespace zirconv::lossless
