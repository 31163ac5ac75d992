// The bit reader and the difference decoder: stuffing, markers and the end of
// the data inside a scan, every kind of category, and the one-look-up path
// against the table-walking one.
#include "lossless/decoder/entropy_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "jpeg_builder.h"
#include "lossless/decoder/bit_reader.h"
#include "lossless/decoder/byte_input.h"
#include "lossless/decoder/huffman_tables.h"
#include "lossless_test_helpers.h"

using namespace lossless_test;
using zirconv::lossless::BitReader;
using zirconv::lossless::decodeDifference;
using zirconv::lossless::ensureBits;
using zirconv::lossless::ensureBitsForSamples;
using zirconv::lossless::ensureRunBits;
using zirconv::lossless::HuffmanTable;
using zirconv::lossless::kRunSamples;
using zirconv::lossless::nextDifference;
using zirconv::lossless::nextDifferenceUnchecked;
using zirconv::lossless::readByte;
using zirconv::lossless::takeBits;

namespace {

HuffmanTable testTable() {
    return builtTable(testTableCounts(), testTableSymbols());
}

TEST(LosslessBitReader, StuffedFFIsOneDataByte) {
    ContextOver decoder({0xFF, 0x00, 0x12, 0xFF, 0x00, 0xFF, 0x00, 0x34, 0x56, 0x78, 0x9A});
    BitReader bits;
    ensureBits(*decoder, bits);
    EXPECT_EQ(takeBits(bits, 8), 0xFFu);
    EXPECT_EQ(takeBits(bits, 8), 0x12u);
    EXPECT_EQ(takeBits(bits, 16), 0xFFFFu);
    ensureBits(*decoder, bits);
    EXPECT_EQ(takeBits(bits, 32), 0x3456789Au);
}

TEST(LosslessBitReader, MarkerGivesZeroBitsAndStaysForTheMarkerReader) {
    ContextOver decoder({0xAB, 0xFF, 0xD9, 0x77});
    BitReader bits;
    ensureBits(*decoder, bits);
    EXPECT_EQ(takeBits(bits, 8), 0xABu);
    for (int i = 0; i < 10; ++i) {
        ensureBits(*decoder, bits);
        EXPECT_EQ(takeBits(bits, 16), 0u);
    }
    EXPECT_EQ(readByte(*decoder), 0xFF);
    EXPECT_EQ(readByte(*decoder), 0xD9);
    EXPECT_EQ(readByte(*decoder), 0x77);
}

TEST(LosslessBitReader, MarkerStraddlingARefillIsPutBackWhole) {
    // 0xFF is the last byte of the first 4094-byte block, its code the first
    // of the next.
    Bytes data(4093, 0x11);
    data.push_back(0xFF);
    data.push_back(0xD3);
    ContextOver decoder(data);
    BitReader bits;
    for (int i = 0; i < 4093; ++i) {
        ensureBits(*decoder, bits);
        ASSERT_EQ(takeBits(bits, 8), 0x11u);
    }
    ensureBits(*decoder, bits);
    EXPECT_EQ(takeBits(bits, 32), 0u);
    EXPECT_EQ(readByte(*decoder), 0xFF);
    EXPECT_EQ(readByte(*decoder), 0xD3);
}

TEST(LosslessBitReader, DataEndingWithoutMarkerGivesOneBits) {
    ContextOver decoder({0x0F});
    BitReader bits;
    ensureBits(*decoder, bits);
    EXPECT_EQ(takeBits(bits, 8), 0x0Fu);
    ensureBits(*decoder, bits);
    EXPECT_EQ(takeBits(bits, 32), 0xFFFFFFFFu);
}

// Whole-word refills and the byte-wise path meet at every 0xFF, at block
// ends and at the marker: reads of 1 to 19 bits, singly and in runs, give the
// data's bits in order, then zero bits, and leave the marker in the input.
TEST(LosslessBitReader, ReadsOfEveryWidthAcrossStuffingBlocksAndTheMarker) {
    std::mt19937 random(7);
    std::vector<uint8_t> data(9000);
    for (uint8_t &b : data) b = random() % 6 == 0 ? 0xFF : static_cast<uint8_t>(random());
    BitWriter writer;
    for (uint8_t b : data) writer.bits(b, 8);  // stuffs every 0xFF
    Bytes stream = writer.finish();
    for (uint8_t b : {0xFF, 0xD5, 0x12}) stream.push_back(b);
    ContextOver decoder(stream);
    BitReader bits;
    // Bit `at` of the data, most significant bit of each byte first.
    auto expectedBits = [&](size_t at, int width) {
        uint32_t value = 0;
        for (int i = 0; i < width; ++i, ++at) {
            uint32_t bit = at < 8 * data.size() ? (data[at / 8] >> (7 - at % 8)) & 1 : 0;
            value = value << 1 | bit;
        }
        return value;
    };
    size_t at = 0;
    while (at < 8 * data.size() + 64) {
        // Alternately one read after its own check and a run of three.
        int reads = random() % 2 == 0 ? 1 : kRunSamples;
        if (reads == 1) {
            ensureBitsForSamples<1>(*decoder, bits);
        } else {
            ensureRunBits(*decoder, bits);
        }
        for (int r = 0; r < reads; ++r) {
            int width = 1 + static_cast<int>(random() % zirconv::lossless::kFastBitsMax);
            ASSERT_EQ(takeBits(bits, width), expectedBits(at, width))
                << "bit " << at << ", width " << width;
            at += static_cast<size_t>(width);
        }
    }
    EXPECT_EQ(readByte(*decoder), 0xFF);
    EXPECT_EQ(readByte(*decoder), 0xD5);
    EXPECT_EQ(readByte(*decoder), 0x12);
}

TEST(LosslessBitReader, EndRightAfterFFGivesZeroBits) {
    ContextOver decoder({0x0F, 0xFF});
    BitReader bits;
    ensureBits(*decoder, bits);
    EXPECT_EQ(takeBits(bits, 8), 0x0Fu);
    EXPECT_EQ(takeBits(bits, 24), 0u);
}

// Decoders under test: the table walk and the row loops' look-up.
using DifferenceDecoder = int32_t (*)(zirconv::lossless::DecoderContext &, BitReader &,
                                      const HuffmanTable &);
int32_t byTableWalk(zirconv::lossless::DecoderContext &ctx, BitReader &bits,
                    const HuffmanTable &table) {
    return decodeDifference(ctx, bits, table);
}
int32_t byLookup(zirconv::lossless::DecoderContext &ctx, BitReader &bits,
                 const HuffmanTable &table) {
    return nextDifference(ctx, bits, table);
}
const std::pair<const char *, DifferenceDecoder> kDecoders[] = {{"table walk", byTableWalk},
                                                                {"look-up", byLookup}};

struct DifferenceCase {
    const char *name;
    std::vector<std::pair<uint32_t, int>> bits;  // (value, bit count), in order
    int32_t difference;                          // modulo 2^16
    int bitsUsed;
};

TEST(LosslessDecodeDifference, EveryCategoryKind) {
    const DifferenceCase cases[] = {
        {"category 0", {{0x0, 4}, {0xF, 4}}, 0, 4},
        {"category 1, bit 0", {{0x1, 4}, {0, 1}}, -1, 5},
        {"category 1, bit 1", {{0x1, 4}, {1, 1}}, 1, 5},
        {"category 3, 000", {{0x3, 4}, {0, 3}}, -7, 7},
        {"category 3, 011", {{0x3, 4}, {3, 3}}, -4, 7},
        {"category 3, 100", {{0x3, 4}, {4, 3}}, 4, 7},
        {"category 15, zeros", {{0x1D, 5}, {0, 15}}, -32767, 20},
        {"category 15, ones", {{0x1D, 5}, {0x7FFF, 15}}, 32767, 20},
        {"category 16", {{0x1E, 5}, {0x3FF, 10}}, 32768, 5},
    };
    HuffmanTable table = testTable();
    for (const auto &decoderEntry : kDecoders) {
        // Plain variables: lambdas below capture them.
        const char *decoderName = decoderEntry.first;
        DifferenceDecoder decode = decoderEntry.second;
        for (const DifferenceCase &c : cases) {
            BitWriter writer;
            for (auto [value, count] : c.bits) writer.bits(value, count);
            writer.bits(0x2AAAAAA, 26);  // something to leave unread
            ContextOver decoder(writer.finish());
            BitReader bits;
            int32_t difference = decode(*decoder, bits, table);
            EXPECT_EQ(static_cast<uint16_t>(difference), static_cast<uint16_t>(c.difference))
                << decoderName << ": " << c.name;
            ensureBits(*decoder, bits);
            int used = 0;
            for (auto [value, count] : c.bits) used += count;
            // What follows the difference is the rest of the bits written.
            int leftOver = used - c.bitsUsed;
            EXPECT_EQ(takeBits(bits, leftOver + 4) & 0xF, 0xAu) << decoderName << ": " << c.name;
        }
    }
}

// Every code length with every category, where the look-up decodes a sample
// on its own (code and extra bits within 19 bits) and where it hands over
// to the table walk; decoded singly and in runs of three after one check.
TEST(LosslessDecodeDifference, EveryCodeLengthAndCategoryAloneAndInRuns) {
    for (int length = 1; length <= 16; ++length) {
        for (int category = 0; category <= 16; ++category) {
            // One code of symbol 0 at each shorter length ("0", "10", ...),
            // then the two codes left at `length`, both for `category`.
            std::vector<int> counts(static_cast<size_t>(length), 1);
            counts.back() = 2;
            Bytes symbols(static_cast<size_t>(length - 1), 0);
            symbols.push_back(static_cast<uint8_t>(category));
            symbols.push_back(static_cast<uint8_t>(category));
            HuffmanTable table = builtTable(counts, symbols);
            const uint32_t code = ((1u << length) - 1) & ~1u;  // ones, then 0
            const int extra = category <= 15 ? category : 0;
            const uint32_t mask = (1u << extra) - 1;
            // Extra bits: all zeros, just below and at the sign bit, all ones.
            const uint32_t patterns[] = {0,    mask >> 1, (mask >> 1) + (extra > 0 ? 1 : 0),
                                         mask, mask >> 2, 0};
            BitWriter writer;
            std::vector<int32_t> expected;
            for (uint32_t v : patterns) {
                writer.bits(code, length);
                writer.bits(v, extra);
                int32_t difference = category == 16 ? 32768
                                     : extra == 0   ? 0
                                     : v >> (extra - 1)
                                         ? static_cast<int32_t>(v)
                                         : static_cast<int32_t>(v) - static_cast<int32_t>(mask);
                expected.push_back(difference);
            }
            writer.bits(0xA5, 8);
            writer.bits(0, 32);
            Bytes stream = writer.finish();
            for (bool inRuns : {false, true}) {
                ContextOver decoder(stream);
                BitReader bits;
                for (size_t i = 0; i < expected.size(); ++i) {
                    int32_t got;
                    if (!inRuns) {
                        got = nextDifference(*decoder, bits, table);
                    } else {
                        if (i % kRunSamples == 0) ensureRunBits(*decoder, bits);
                        got = nextDifferenceUnchecked(*decoder, bits, table);
                    }
                    ASSERT_EQ(static_cast<uint16_t>(got), static_cast<uint16_t>(expected[i]))
                        << "length " << length << ", category " << category << ", sample " << i
                        << (inRuns ? " in runs" : " alone");
                }
                ensureBits(*decoder, bits);
                EXPECT_EQ(takeBits(bits, 8), 0xA5u)
                    << "length " << length << ", category " << category;
            }
        }
    }
}

TEST(LosslessDecodeDifference, LongCodesAndBadCodes) {
    // "0" is category 0; "100000000000" (12 bits) is category 5; longer runs
    // of ones match nothing.
    HuffmanTable table = builtTable({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 5});
    for (const auto &decoderEntry : kDecoders) {
        // Plain variables: lambdas below capture them.
        const char *decoderName = decoderEntry.first;
        DifferenceDecoder decode = decoderEntry.second;
        BitWriter writer;
        writer.bits(0x800, 12);
        writer.bits(0x1F, 5);
        writer.bits(0, 1);
        writer.bits(0xFFFF, 16);
        ContextOver decoder(writer.finish());
        BitReader bits;
        EXPECT_EQ(decode(*decoder, bits, table), 31) << decoderName;
        EXPECT_EQ(decode(*decoder, bits, table), 0) << decoderName;
        EXPECT_EQ(hookTextOf([&] { decode(*decoder, bits, table); }),
                  "Corrupt JPEG data: bad Huffman code")
            << decoderName;
    }
}

TEST(LosslessDecodeDifference, SymbolsAbove16FailTheDecode) {
    for (int symbol : {17, 100, 255}) {
        // Short (look-up) and long (table walk) codes for the symbol.
        HuffmanTable table =
            builtTable({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                       {static_cast<uint8_t>(symbol), static_cast<uint8_t>(symbol)});
        for (const auto &decoderEntry : kDecoders) {
            // Plain variables: lambdas below capture them.
            const char *decoderName = decoderEntry.first;
            DifferenceDecoder decode = decoderEntry.second;
            for (uint32_t code : {0x0u, 0x2000u}) {
                BitWriter writer;
                writer.bits(code, code == 0 ? 1 : 14);
                writer.bits(0, 30);
                ContextOver decoder(writer.finish());
                BitReader bits;
                EXPECT_EQ(hookTextOf([&] { decode(*decoder, bits, table); }),
                          "Corrupt JPEG data: bad Huffman code")
                    << decoderName << " symbol " << symbol;
            }
        }
    }
}

TEST(LosslessDecodeDifference, LookupAgreesWithTableWalkOnRandomData) {
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        HuffmanTable table = randomTable(random, 6);
        Bytes data;
        for (int i = 0; i < 400; ++i) {
            data.push_back(static_cast<uint8_t>(random()));
            if (data.back() == 0xFF) data.push_back(0x00);
        }
        ContextOver walk(data), lookup(data);
        BitReader walkBits, lookupBits;
        for (int sample = 0; sample < 200; ++sample) {
            std::string walkText, lookupText;
            int32_t expected = 0, got = 0;
            walkText = hookTextOf([&] { expected = decodeDifference(*walk, walkBits, table); });
            lookupText = hookTextOf([&] { got = nextDifference(*lookup, lookupBits, table); });
            ASSERT_EQ(walkText, lookupText) << "round " << round << " sample " << sample;
            if (walkText != "(no error)") break;
            ASSERT_EQ(static_cast<uint16_t>(got), static_cast<uint16_t>(expected))
                << "round " << round << " sample " << sample;
            ensureBits(*walk, walkBits);
            ensureBits(*lookup, lookupBits);
            ASSERT_EQ(walkBits.bitBuffer >> 40, lookupBits.bitBuffer >> 40);
        }
    }
}

}  // namespace
