// A JPEG of the DCT process given to the lossless calls of 1.1 is
// ZIRCONV_NOT_LOSSLESS, decided from its headers, whether its frame marker
// names the DCT process or is SOF0/SOF1, which lossless frames may carry too;
// those lossless frames stay decodable.
#include <gtest/gtest.h>

#include <vector>

#include "support/lossless_encoder.h"
#include "support/memory_stream.h"
#include "zirconv.h"

namespace {

std::vector<uint8_t> baselineJpeg() {
    std::vector<uint8_t> pixels(16 * 8 * 3, 90);
    zirconv_test::MemoryStream out;
    EXPECT_EQ(ZirConv_JPEG_Export_ToStream(&out, pixels.data(), 16, 8, 48, 80, nullptr, nullptr, 0),
              1);
    return out.data;
}

ZirConvStatus infoStatus(const std::vector<uint8_t> &jpeg) {
    ZirConvLosslessInfo info{};
    info.size = sizeof info;
    return ZirConv_LosslessJPEG_ReadInfo_FromMemory(jpeg.data(), jpeg.size(), &info, nullptr);
}

ZirConvStatus decodeStatus(const std::vector<uint8_t> &jpeg) {
    std::vector<uint16_t> samples(16 * 8 * 3);
    return ZirConv_LosslessJPEG_Decode16_FromMemory(
        jpeg.data(), jpeg.size(), samples.data(), samples.size() * 2, 16 * 3 * 2, nullptr, nullptr);
}

TEST(NotLossless, BaselineJpegIsRefusedAsNotLossless) {
    const std::vector<uint8_t> jpeg = baselineJpeg();
    EXPECT_EQ(infoStatus(jpeg), ZIRCONV_NOT_LOSSLESS);
    EXPECT_EQ(decodeStatus(jpeg), ZIRCONV_NOT_LOSSLESS);
    // The legacy import fails as it always has.
    zirconv_test::MemoryStream stream(jpeg);
    std::vector<uint8_t> pixels(16 * 8 * 3);
    EXPECT_EQ(ZirConv_LosslessJPEG_Import_FromStream(&stream, pixels.data(), 0, 0, 48, nullptr), 0);
}

TEST(NotLossless, LosslessFramesMarkedSof0OrSof1StayDecodable) {
    zirconv_test::LosslessImage image = zirconv_test::LosslessImage::blank(16, 8, 8, 3);
    for (auto &plane : image.components) {
        for (size_t i = 0; i < plane.samples.size(); ++i) plane.samples[i] = uint16_t(i * 7 & 255);
    }
    for (uint8_t marker : {uint8_t{0xC0}, uint8_t{0xC1}}) {
        zirconv_test::EncodeOptions options;
        options.sofMarker = marker;
        const std::vector<uint8_t> jpeg = zirconv_test::encodeLossless(image, options);
        EXPECT_EQ(infoStatus(jpeg), ZIRCONV_OK) << int(marker);
        EXPECT_EQ(decodeStatus(jpeg), ZIRCONV_OK) << int(marker);
    }
}

}  // namespace
