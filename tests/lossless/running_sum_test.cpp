// Rows rebuilt from the left by the vector running sum, against a sample by
// sample sum: rows of every length around the vector widths (so that the
// scalar tail and the carry from vector to vector both count), differences
// that wrap past 2^16, and the stored form kept to 2 to 16 bits and shifted
// by a point transform; and interleaved rows of two to four components, each
// component's sum apart, and 4:2:2 rows of pairs, whose Y samples are one
// sum across the pairs.
#include "lossless/decoder/running_sum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zirconv::lossless {
namespace {

std::vector<uint16_t> sumOneByOne(const std::vector<int16_t> &d, int32_t start, uint16_t mask,
                                  int pt) {
    std::vector<uint16_t> out(d.size());
    uint32_t value = static_cast<uint32_t>(start);
    for (size_t x = 0; x < d.size(); ++x) {
        value = (value + static_cast<uint32_t>(static_cast<int32_t>(d[x]))) & mask;
        out[x] = static_cast<uint16_t>(value << pt);
    }
    return out;
}

TEST(RunningSum, AgreesWithASampleBySampleSum) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> anyDifference(-32768, 32767);
    for (int32_t width = 1; width <= 70; ++width) {
        std::vector<int16_t> d(static_cast<size_t>(width));
        for (int16_t &v : d) v = static_cast<int16_t>(anyDifference(random));
        const int32_t start = static_cast<int32_t>(random() % 65536);
        std::vector<uint16_t> out(d.size());
        runningSum(d.data(), width, start, out.data());
        EXPECT_EQ(out, sumOneByOne(d, start, 0xFFFF, 0)) << "width " << width;
    }
}

TEST(RunningSum, StoredFormKeepsThePrecisionAndShifts) {
    std::mt19937 random(12);
    for (int precision = 2; precision <= 16; ++precision) {
        const uint16_t mask = static_cast<uint16_t>((1u << precision) - 1);
        for (int pt : {0, precision / 2, precision - 1}) {
            for (int32_t width : {1, 15, 16, 17, 31, 32, 33, 100}) {
                std::vector<int16_t> d(static_cast<size_t>(width));
                // Differences as large as the precision allows, so that the
                // running value leaves the precision's range again and again.
                for (int16_t &v : d) {
                    v = static_cast<int16_t>(static_cast<int32_t>(random() % (2u * mask + 1)) -
                                             mask);
                }
                const int32_t start = static_cast<int32_t>(random() & mask);
                std::vector<uint16_t> out(d.size());
                runningSumStored(d.data(), width, start, out.data(), mask, pt);
                EXPECT_EQ(out, sumOneByOne(d, start, mask, pt))
                    << "precision " << precision << " pt " << pt << " width " << width;
            }
        }
    }
}

TEST(RunningSum, InterleavedComponentsEachKeepTheirOwnSum) {
    std::mt19937 random(13);
    std::uniform_int_distribution<int> anyDifference(-32768, 32767);
    for (int groups = 2; groups <= 4; ++groups) {
        for (int32_t samples = 1; samples <= 70; ++samples) {
            std::vector<int16_t> d(static_cast<size_t>(samples));
            for (int16_t &v : d) v = static_cast<int16_t>(anyDifference(random));
            std::vector<int32_t> starts(static_cast<size_t>(groups));
            for (int32_t &start : starts) start = static_cast<int32_t>(random() % 65536);
            std::vector<uint16_t> expected(d.size());
            for (int32_t x = 0; x < samples; ++x) {
                const uint32_t left = x < groups ? static_cast<uint32_t>(starts[x])
                                                 : expected[static_cast<size_t>(x - groups)];
                expected[static_cast<size_t>(x)] =
                    static_cast<uint16_t>(left + static_cast<uint32_t>(d[x]));
            }
            std::vector<uint16_t> out(d.size());
            interleavedRunningSum(d.data(), samples, groups, starts.data(), out.data());
            EXPECT_EQ(out, expected) << groups << " components, " << samples << " samples";
        }
    }
}

TEST(RunningSum, PairRowsTakeYAcrossPairsAndChromaApart) {
    std::mt19937 random(14);
    std::uniform_int_distribution<int> anyDifference(-32768, 32767);
    for (int32_t pairs = 1; pairs <= 20; ++pairs) {
        const int32_t samples = 4 * pairs;
        std::vector<int16_t> d(static_cast<size_t>(samples));
        for (int16_t &v : d) v = static_cast<int16_t>(anyDifference(random));
        const int32_t starts[3] = {static_cast<int32_t>(random() % 65536),
                                   static_cast<int32_t>(random() % 65536),
                                   static_cast<int32_t>(random() % 65536)};
        // Sample by sample: Y in image order, then Cb and Cr.
        std::vector<uint16_t> expected(d.size());
        uint32_t y = static_cast<uint32_t>(starts[0]), cb = static_cast<uint32_t>(starts[1]),
                 cr = static_cast<uint32_t>(starts[2]);
        for (int32_t p = 0; p < pairs; ++p) {
            for (int k = 0; k < 4; ++k) {
                const size_t x = static_cast<size_t>(4 * p + k);
                uint32_t &sum = k < 2 ? y : k == 2 ? cb : cr;
                sum = static_cast<uint16_t>(sum + static_cast<uint32_t>(d[x]));
                expected[x] = static_cast<uint16_t>(sum);
            }
        }
        std::vector<uint16_t> out(d.size());
        pairRowRunningSum(d.data(), samples, starts, out.data());
        EXPECT_EQ(out, expected) << pairs << " pairs";
    }
}

}  // namespace
}  // namespace zirconv::lossless
