// The fast B, G, R output of three-component frames against the plain
// formulas, over every input its shortcuts depend on.
#include "lossless/decoder/colour_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace zirconv::lossless {
namespace {

uint8_t clampByte(int64_t value) {
    return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

// The conversion as written down, in wide integers.
std::array<uint8_t, 3> plainBgr(uint16_t ySample, uint16_t cbSample, uint16_t crSample, int pt) {
    int64_t y = static_cast<int64_t>(ySample) << pt;
    int64_t cb = static_cast<uint8_t>(cbSample << pt) - 128;
    int64_t cr = static_cast<uint8_t>(crSample << pt) - 128;
    uint8_t blue = clampByte(y + (cb * 128) / 72);
    uint8_t red = clampByte(y + (cr * 128) / 92);
    uint8_t green = clampByte((128 * y - 39 * red - 14 * blue) / 75);
    return {blue, green, red};
}

// Every capped Y with every R and B byte: all numerators the reciprocal
// multiply and its clamps can meet.
TEST(ColourBytes, GreenMatchesTheDivisionForEveryCappedInput) {
    int mismatches = 0;
    for (uint32_t luma = 0; luma <= kLumaCap; ++luma) {
        for (uint32_t red = 0; red < 256; ++red) {
            for (uint32_t blue = 0; blue < 256; ++blue) {
                int64_t numerator = 128 * int64_t{luma} - 39 * int64_t{red} - 14 * int64_t{blue};
                if (greenByte(luma, red, blue) != clampByte(numerator / 75) && ++mismatches < 5) {
                    ADD_FAILURE() << "Y " << luma << " R " << red << " B " << blue;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every Cb and Cr byte with Y from 0 past the cap, in rows of pairs.
TEST(ColourBytes, PairsMatchTheFormulaForEveryChromaAndLuma) {
    std::vector<uint16_t> lumas;
    for (uint16_t y = 0; y < 640; ++y) lumas.push_back(y);
    for (uint16_t y : {1000, 4095, 32768, 65535}) lumas.push_back(y);
    const int32_t width = static_cast<int32_t>(lumas.size());
    std::vector<uint16_t> row(static_cast<size_t>(width) * 2);
    std::vector<uint8_t> out(static_cast<size_t>(width) * 3);
    int mismatches = 0;
    for (uint16_t cb = 0; cb < 256; ++cb) {
        for (uint16_t cr = 0; cr < 256; ++cr) {
            for (int32_t p = 0; p < width / 2; ++p) {
                row[4 * p] = lumas[2 * p];
                row[4 * p + 1] = lumas[2 * p + 1];
                row[4 * p + 2] = cb;
                row[4 * p + 3] = cr;
            }
            emitBgrFromYCbCrPairs(row.data(), width, 2, 3, 0, out.data());
            for (int32_t c = 0; c < width; ++c) {
                auto want = plainBgr(lumas[c], cb, cr, 0);
                if (!std::equal(want.begin(), want.end(), out.begin() + 3 * c) &&
                    ++mismatches < 5) {
                    ADD_FAILURE() << "Y " << lumas[c] << " Cb " << cb << " Cr " << cr;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Point transforms, 16-bit samples (Y shifted far past 2^16, Cb and Cr
// reduced to their low byte after the shift), Cb and Cr in either order and
// an odd last column that has only its first Y.
TEST(ColourBytes, PairsMatchTheFormulaWithPointTransformsAndOddWidths) {
    std::mt19937 rng(14);
    for (int pt : {0, 1, 3, 7, 8, 12, 15}) {
        for (int32_t width : {1, 2, 3, 17, 64}) {
            for (bool swapped : {false, true}) {
                const int cbAt = swapped ? 3 : 2, crAt = swapped ? 2 : 3;
                const int32_t pairs = (width + 1) / 2;
                std::vector<uint16_t> row(static_cast<size_t>(pairs) * 4);
                for (uint16_t &s : row) s = static_cast<uint16_t>(rng() >> (rng() % 17));
                std::vector<uint8_t> out(static_cast<size_t>(width) * 3 + 1, 0xA5);
                emitBgrFromYCbCrPairs(row.data(), width, cbAt, crAt, pt, out.data());
                for (int32_t c = 0; c < width; ++c) {
                    const uint16_t *pair = row.data() + (c / 2) * 4;
                    auto want = plainBgr(pair[c & 1], pair[cbAt], pair[crAt], pt);
                    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin() + 3 * c))
                        << "pt " << pt << " width " << width << " column " << c;
                }
                EXPECT_EQ(out.back(), 0xA5) << "written past the row, width " << width;
            }
        }
    }
}

// Frame-order R, G, B samples come out as B, G, R bytes, for widths around
// every step of the wide loop and its tail, nothing written past the row.
TEST(ColourBytes, FrameOrderTriplesComeOutReversed) {
    std::mt19937 rng(3);
    for (int pt : {0, 2, 9}) {
        for (int32_t width = 0; width <= 40; ++width) {
            std::vector<uint16_t> row(static_cast<size_t>(width) * 3);
            for (uint16_t &s : row) s = static_cast<uint16_t>(rng());
            std::vector<uint8_t> out(static_cast<size_t>(width) * 3 + 16, 0x5A);
            emitBgrFromFrameOrder(row.data(), width, pt, out.data());
            for (int32_t c = 0; c < width; ++c) {
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(out[3 * c + k], static_cast<uint8_t>(row[3 * c + 2 - k] << pt))
                        << "pt " << pt << " width " << width << " column " << c << " byte " << k;
                }
            }
            for (size_t i = static_cast<size_t>(width) * 3; i < out.size(); ++i) {
                ASSERT_EQ(out[i], 0x5A) << "written past the row, width " << width;
            }
        }
    }
}

}  // namespace
}  // namespace zirconv::lossless
