// Coded data that ends before the frame's last row: the calls of 1.1 say so
// (ZIRCONV_DATA_ENDS_EARLY, naming the first row the data did not cover, the
// rows before it delivered). The legacy import decodes on from made-up bits,
// as it always has.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/failure_messages.h"
#include "support/lossless_encoder.h"
#include "zirconv.h"

namespace {

using zirconv_test::EncodeOptions;
using zirconv_test::LosslessImage;

// A 7-wide image of `rows` rows whose samples change from row to row, so
// that every row takes coded bits.
LosslessImage rowsImage(int rows, int components) {
    LosslessImage image = LosslessImage::blank(7, rows, 8, components);
    for (size_t c = 0; c < image.components.size(); ++c) {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < 7; ++x) {
                image.components[c].at(x, y) =
                    static_cast<uint16_t>((y * 37 + x * 11 + c * 5) & 255);
            }
        }
    }
    return image;
}

// The frame header's height field raised to `height`: the coded data then
// holds only the rows the image had.
std::vector<uint8_t> withFrameHeight(std::vector<uint8_t> jpeg, int height) {
    for (size_t i = 0; i + 6 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC3) {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

struct Case {
    const char *name;
    int codedRows;
    int components;
    int restartRows;
};

TEST(TruncatedScan, FullPrecisionStopsAtTheFirstRowTheDataDidNotCover) {
    const Case cases[] = {
        {"grey", 8, 1, 0},
        {"colour", 5, 3, 0},
        {"restart every two rows", 6, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LosslessImage image = rowsImage(c.codedRows, c.components);
        EncodeOptions options;
        options.restartRows = c.restartRows;
        const int frameRows = 100;
        const std::vector<uint8_t> jpeg =
            withFrameHeight(zirconv_test::encodeLossless(image, options), frameRows);
        const int32_t stride = 7 * c.components * 2;
        std::vector<uint16_t> samples(static_cast<size_t>(stride / 2) * frameRows, 0xABCD);
        ZirConvMessage message{};
        message.size = sizeof message;
        EXPECT_EQ(
            ZirConv_LosslessJPEG_Decode16_FromMemory(jpeg.data(), jpeg.size(), samples.data(),
                                                     samples.size() * 2, stride, nullptr, &message),
            ZIRCONV_DATA_ENDS_EARLY);
        EXPECT_EQ(message.text,
                  zirconv_test::failureMessage(ZIRCONV_DATA_ENDS_EARLY,
                                               "the scan's coded data ends before row " +
                                                   std::to_string(c.codedRows) + " of 100"));
        // The rows the data covered hold their samples.
        for (int y = 0; y < c.codedRows; ++y) {
            for (int x = 0; x < 7; ++x) {
                for (int k = 0; k < c.components; ++k) {
                    ASSERT_EQ(
                        samples[static_cast<size_t>(y) * 7 * c.components + x * c.components + k],
                        image.components[static_cast<size_t>(k)].at(x, y))
                        << y << ", " << x << ", " << k;
                }
            }
        }
        // The headers and the first row are whole: the info call answers for
        // what a decode can start on.
        ZirConvLosslessInfo info{};
        info.size = sizeof info;
        EXPECT_EQ(
            ZirConv_LosslessJPEG_ReadInfo_FromMemory(jpeg.data(), jpeg.size(), &info, nullptr),
            ZIRCONV_OK);
    }
}

// Made-up bits a refill only looked ahead at do not count: whole files decode,
// and so does one that lost only its EOI.
TEST(TruncatedScan, LookAheadPastTheEndIsNotAShortfall) {
    const LosslessImage image = rowsImage(9, 1);
    std::vector<uint8_t> jpeg = zirconv_test::encodeLossless(image, EncodeOptions{});
    for (bool dropEoi : {false, true}) {
        std::vector<uint8_t> bytes = jpeg;
        if (dropEoi) bytes.resize(bytes.size() - 2);
        std::vector<uint16_t> samples(7 * 9);
        EXPECT_EQ(
            ZirConv_LosslessJPEG_Decode16_FromMemory(bytes.data(), bytes.size(), samples.data(),
                                                     samples.size() * 2, 14, nullptr, nullptr),
            ZIRCONV_OK)
            << dropEoi;
    }
}

}  // namespace
