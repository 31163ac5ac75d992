// One chain of look-ups of the split decode: its bits, the tables its samples
// take by their place in a group, and a difference at a time by the careful
// path.
#pragma once

#include <cstdint>
#include <cstring>

#include "lossless/decoder/clean_data.h"
#include "lossless/decoder/decoder_context.h"
#include "lossless/decoder/entropy_decoder.h"
#include "lossless/decoder/hot_inline.h"
#include "lossless/decoder/huffman_tables.h"
#include "lossless/decoder/row_decoder.h"

namespace zirconv::lossless {

// One chain's bits, as BitReader holds them: the next bit at the top of
// `buffer`, the low byte of `count` the bits held.
struct Chain {
    uint64_t buffer = 0;
    uint32_t count = 0;
    uint64_t next = 0;  // the next byte to take
    bool failed = false;
    int failedAt = 0;  // the sample of its run that failed

    uint32_t held() const { return static_cast<uint8_t>(count); }
    uint64_t position() const { return next * 8 - held(); }
};

// The tables of a scan whose components have tables of their own, by a
// sample's place in its group (a column of an interleaved row, a pair of a
// two-sample row): its phase, the scan's sample count modulo `places`.
// Indexed by phase + k for the k-th sample after one of known phase, up to
// a run and a sample past the last place, so that a run looks its tables up
// without a modulo; `wrap[i]` is i modulo `places`. The tight loop takes a
// difference's offset from its look-up entry rather than from the table's
// array of offsets: one shift more a sample, but half the memory in the
// cache for each table.
struct PlaceTables {
    static constexpr int kEntries = 16;

    PlaceTables(const DecoderContext &ctx, const ScanTables &tables) {
        const int components = ctx.info.scanComponentCount;
        bool oneTable = true;
        for (int k = 1; k < components; ++k) {
            oneTable = oneTable && tables.table[k] == tables.table[0];
        }
        if (!oneTable) {
            places = ctx.layout == RowLayout::TwoSample ? components + 1 : components;
        }
        for (int i = 0; i < kEntries; ++i) {
            const int place = i % places;
            // A two-sample row's group starts with the first component's
            // two samples.
            const int component =
                ctx.layout == RowLayout::TwoSample ? std::max(0, place - 1) : place;
            const HuffmanTable *own = tables.table[oneTable ? 0 : component];
            table[i] = own;
            lookup[i] = oneTable ? tables.lookup : own->differenceLookup;
            wrap[i] = static_cast<uint8_t>(place);
        }
    }

    // The place in its group of a chain's sample `index`, counted from a
    // group's first.
    int placeOf(int64_t index) const { return places == 1 ? 0 : static_cast<int>(index % places); }

    int places = 1;
    const HuffmanTable *table[kEntries] = {};
    const uint32_t *lookup[kEntries] = {};
    uint8_t wrap[kEntries] = {};
};

inline Chain chainAt(const CleanData &data, uint64_t bitPosition) {
    Chain chain;
    chain.next = bitPosition / 8;
    const uint32_t skip = static_cast<uint32_t>(bitPosition % 8);
    chain.buffer = data.wordAt(chain.next) << skip;
    chain.count = 64 - skip;
    chain.next += 8;
    return chain;
}

// Tops the chain up to at least 57 bits, when it holds fewer; the caller
// made sure that the words it reads lie before data.end().
ZIRCONV_HOT void refill(const CleanData &data, Chain &chain) {
    const uint32_t held = chain.held();
    if (held >= kRunBits) return;
    chain.buffer |= data.wordAt(chain.next) >> held;
    const uint32_t bytes = (64 - held) >> 3;
    chain.next += bytes;
    chain.count = held + 8 * bytes;
}

inline uint32_t take(Chain &chain, int n) {
    const uint32_t value = static_cast<uint32_t>(chain.buffer >> (64 - n));
    chain.buffer <<= n;
    chain.count -= static_cast<uint32_t>(n);
    return value;
}

// The difference of `category` (0..16): its extra bits, which the buffer
// holds, are taken from the top of it (the bits held sit in the low byte of
// `count`, as in Chain).
ZIRCONV_HOT int32_t takeDifference(uint64_t &buffer, uint32_t &count, uint32_t category) {
    if (category == 0) return 0;
    if (category == 16) return kCategory16Difference;
    const uint32_t bits = static_cast<uint32_t>(buffer >> (64 - category));
    buffer <<= category;
    count -= category;
    return extendDifference(bits, static_cast<int>(category));
}

// The difference of an entry the look-up does not decode on its own, by the
// steps the one-chain decoder takes; false for a code no table has (the
// chain then stands where that decoder fails).
bool slowDifference(const CleanData &data, Chain &chain, const HuffmanTable &table, uint32_t entry,
                    int32_t &difference);

// One difference; the chain holds at least kFastBitsMax bits, and after a
// slow one at least kRunBits again.
ZIRCONV_HOT int32_t nextOf(const CleanData &data, Chain &chain, const uint32_t *lookup,
                           const HuffmanTable &table, int inRun = 0) {
    int peekShift = 64 - kDifferenceLookupBits;
    asm("" : "+r"(peekShift));
    const uint32_t entry = lookup[chain.buffer >> peekShift];
    if (__builtin_expect(lookupTotalBits(entry) != 0, 1)) {
        const uint32_t codeAndExtra = static_cast<uint32_t>(chain.buffer >> ((0u - entry) & 63));
        chain.buffer <<= entry & 63;
        chain.count -= entry;
        return static_cast<int32_t>(codeAndExtra) + lookupOffset(entry);
    }
    // Through a copy, so that the caller's chain never has its address taken
    // and stays in registers.
    Chain copy = chain;
    int32_t difference = 0;
    if (!slowDifference(data, copy, table, entry, difference) && !copy.failed) {
        copy.failed = true;
        copy.failedAt = inRun;
    }
    chain = copy;
    return difference;
}

// A tight loop's chain, its bits held in the low byte of `count` (as in
// Chain), topped up to at least kRunBits when it holds fewer.
ZIRCONV_HOT void topUpBits(const uint8_t *origin, uint64_t &buffer, uint32_t &count,
                           uint64_t &next) {
    const uint32_t held = static_cast<uint8_t>(count);
    if (held >= static_cast<uint32_t>(kRunBits)) return;
    uint64_t word;
    std::memcpy(&word, origin + next, sizeof word);
    buffer |= __builtin_bswap64(word) >> held;
    const uint32_t bytes = (64 - held) >> 3;
    next += bytes;
    count = held + 8 * bytes;
}

// The refill after a run or a sample: the chain then holds fewer than 64
// bits (every sample takes one at least), so it needs no test: a word
// shifted right by the bits held, and the whole bytes that fit.
ZIRCONV_HOT void refillAfterTaking(const uint8_t *origin, uint64_t &buffer, uint32_t &count,
                                   uint64_t &next) {
    const uint32_t held = static_cast<uint8_t>(count);
    uint64_t word;
    std::memcpy(&word, origin + next, sizeof word);
    buffer |= __builtin_bswap64(word) >> held;
    const uint32_t bytes = (64 - held) >> 3;
    next += bytes;
    count += 8 * bytes;
}

}  // namespace zirconv::lossless
