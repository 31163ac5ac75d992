// The two-sample look-up of one-component scans: every entry against two
// decodes through the ordinary path, the choice of when to use it, and whole
// images of short samples through every predictor.
#include "lossless/decoder/sample_pairs.h"

#include <gtest/gtest.h>

#include <random>

#include "jpeg_builder.h"
#include "lossless/decoder/entropy_decoder.h"
#include "lossless/decoder/huffman_tables.h"
#include "lossless_test_helpers.h"
#include "support/lossless_encoder.h"
#include "zirconv.h"

using namespace lossless_test;
using zirconv::lossless::BitReader;
using zirconv::lossless::HuffmanTable;
using zirconv::lossless::kDifferenceLookupBits;
using zirconv::lossless::kDifferenceLookupEntries;

namespace {

// Each index's bits, then a known byte, decoded one sample at a time as the
// entry says: the differences and the bits taken must be the entry's.
void expectEntriesMatchSingleDecodes(const HuffmanTable &table, const char *name) {
    std::vector<uint64_t> pairs(kDifferenceLookupEntries);
    zirconv::lossless::buildPairLookup(table.differenceLookup, pairs.data());
    int checked = 0;
    for (uint32_t index = 0; index < kDifferenceLookupEntries; ++index) {
        const uint64_t entry = pairs[index];
        const uint32_t samples = zirconv::lossless::pairSamples(entry);
        if (samples == 0) continue;
        BitWriter writer;
        writer.bits(index, kDifferenceLookupBits);
        writer.bits(0xA5, 8);
        writer.bits(0, 32);
        ContextOver decoder(writer.finish());
        BitReader bits;
        const uint32_t want[2] = {zirconv::lossless::pairFirst(entry),
                                  zirconv::lossless::pairSecond(entry)};
        for (uint32_t s = 0; s < samples; ++s) {
            int32_t got = zirconv::lossless::nextDifference(*decoder, bits, table);
            ASSERT_EQ(static_cast<uint16_t>(got), want[s])
                << name << " index " << index << " sample " << s;
        }
        const int rest =
            kDifferenceLookupBits - static_cast<int>(zirconv::lossless::pairBits(entry));
        ASSERT_GE(rest, 0) << name << " index " << index;
        const uint32_t expected = ((index & ((1u << rest) - 1)) << 8) | 0xA5;
        ASSERT_EQ(zirconv::lossless::takeBits(bits, rest + 8), expected)
            << name << " index " << index;
        ++checked;
    }
    EXPECT_GT(checked, 0) << name;
}

TEST(LosslessSamplePairs, EveryEntryMatchesTwoSingleDecodes) {
    // Short codes for small categories, as smooth 8-bit pictures have; then
    // every category with category 16 among them; then random tables.
    expectEntriesMatchSingleDecodes(
        builtTable({0, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
        "short codes");
    expectEntriesMatchSingleDecodes(
        builtTable({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2},
                   {16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
        "category 16 first");
    std::mt19937 random(2024);
    for (int round = 0; round < 20; ++round) {
        expectEntriesMatchSingleDecodes(randomTable(random, 4), "random table");
    }
}

TEST(LosslessSamplePairs, UsedWhereMostLookUpsGiveTwoSamples) {
    std::vector<uint64_t> pairs(kDifferenceLookupEntries);
    // Categories 0..2 on codes of 2-3 bits: nearly every 11 bits hold two.
    HuffmanTable shortSamples = builtTable({0, 2, 3}, {0, 1, 2, 3, 4});
    EXPECT_TRUE(zirconv::lossless::buildPairLookup(shortSamples.differenceLookup, pairs.data()));
    // Categories of 10 and more bits: no two fit.
    HuffmanTable longSamples = builtTable({0, 2, 3}, {10, 11, 12, 13, 14});
    EXPECT_FALSE(zirconv::lossless::buildPairLookup(longSamples.differenceLookup, pairs.data()));
}

// Smooth 8-bit pictures (differences of a few units: mostly two samples per
// look-up) through every predictor, with restart intervals and widths around
// the run lengths, decoded exactly.
TEST(LosslessSamplePairs, SmoothImagesDecodeExactly) {
    std::mt19937 random(7);
    for (int psv = 1; psv <= 7; ++psv) {
        for (int width : {1, 2, 5, 6, 7, 12, 13, 63}) {
            const int height = 9;
            auto image = zirconv_test::LosslessImage::blank(width, height, 8, 1);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    image.components[0].at(x, y) =
                        static_cast<uint16_t>(100 + x + 2 * y + random() % 3);
            }
            zirconv_test::EncodeOptions options;
            options.psv = psv;
            options.restartRows = width % 2 == 0 ? 4 : 0;
            const Bytes jpeg = zirconv_test::encodeLossless(image, options);
            std::vector<uint16_t> samples(static_cast<size_t>(width) * height);
            ASSERT_EQ(ZirConv_LosslessJPEG_Decode16_FromMemory(jpeg.data(), jpeg.size(),
                                                               samples.data(), samples.size() * 2,
                                                               width * 2, nullptr, nullptr),
                      ZIRCONV_OK)
                << "psv " << psv << " width " << width;
            EXPECT_EQ(samples, image.components[0].samples) << "psv " << psv << " width " << width;
        }
    }
}

}  // namespace
