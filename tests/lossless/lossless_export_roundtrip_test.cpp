// Round trips of the lossless export: every file must decode to the source
// samples (shifted right and back left by the point transform) with the
// reference decoder at full precision, and to the expected low 8 bits with
// the library's own import. The cases cover every predictor, precisions 2 to
// 16, 1 to 4 components, point transforms, odd sizes, restart intervals and
// both table modes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lossless/lossless_export_helpers.h"

namespace lossless_export_test {
namespace {

struct RoundTripCase {
    int32_t width, height, components, precision, bytesPerSample;
    int32_t predictor, pointTransform, restartRows;
    bool fixedTable;
};

std::string describe(const RoundTripCase &c) {
    std::ostringstream text;
    text << c.width << "x" << c.height << "x" << c.components << " P" << c.precision << " "
         << c.bytesPerSample << "-byte psv" << c.predictor << " Pt" << c.pointTransform
         << " restart" << c.restartRows << (c.fixedTable ? " fixed" : " optimal");
    return text.str();
}

// Every precision with every predictor; the other parameters vary with them
// so that together they cover every component count, point transforms from
// 0 to P - 1, no restarts and restarts every 1 to 3 rows, both sample sizes
// for P <= 8 and both table modes.
std::vector<RoundTripCase> allCases() {
    std::vector<RoundTripCase> cases;
    for (int32_t p = 2; p <= 16; ++p) {
        for (int32_t psv = 1; psv <= 7; ++psv) {
            RoundTripCase c;
            c.width = 1 + (p * 5 + psv * 3) % 23;
            c.height = 1 + (p + 2 * psv) % 11;
            c.components = 1 + (p + psv) % 4;
            c.precision = p;
            c.bytesPerSample = p > 8 || (p + psv) % 2 ? 2 : 1;
            c.predictor = psv;
            c.pointTransform = (psv % 3 == 0) ? 0 : (p * psv) % p;
            c.restartRows = (p + psv) % 4;
            c.fixedTable = (p * psv) % 5 == 0;
            cases.push_back(c);
        }
    }
    return cases;
}

SourceImage mixedImageOf(const RoundTripCase &c, uint32_t seed) {
    return SourceImage::mixed(c.width, c.height, c.components, c.precision, c.bytesPerSample, seed);
}

// The case's image through the memory output, with the case's options.
Encoded encodeCase(const SourceImage &image, const RoundTripCase &c) {
    ZirConvLosslessEncodeOptions options =
        encodeOptions(c.predictor, c.pointTransform, c.restartRows, c.fixedTable);
    return encodeToMemory(image, &options);
}

TEST(LosslessExportRoundTrip, ReferenceDecoderGivesBackEverySample) {
    if (!referenceDecoderAvailable()) GTEST_SKIP() << "no reference decoder to run here";
    uint32_t seed = 1;
    for (const RoundTripCase &c : allCases()) {
        SCOPED_TRACE(describe(c));
        const SourceImage image = mixedImageOf(c, seed++);
        const Encoded encoded = encodeCase(image, c);
        ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
        std::string failure;
        std::vector<uint16_t> decoded = referenceDecode(encoded.file, failure);
        ASSERT_EQ(failure, "");
        EXPECT_EQ(firstDifference(expectedSamples(image, c.pointTransform), decoded, image), "");
    }
}

TEST(LosslessExportRoundTrip, OwnImportGivesBackTheLowBits) {
    uint32_t seed = 1000;
    for (const RoundTripCase &c : allCases()) {
        SCOPED_TRACE(describe(c));
        const SourceImage image = mixedImageOf(c, seed++);
        const Encoded encoded = encodeCase(image, c);
        ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
        EXPECT_EQ(compareWithImport(encoded.file, image, c.pointTransform), "");
    }
}

// Differences at the edges of the coded range: 32768 (category 16, no extra
// bits), -32767 and 32767, and 65535 reduced to -1; with the high bits of
// 16-bit samples, which the 8-bit import cannot show.
TEST(LosslessExportRoundTrip, ExtremeDifferencesAtSixteenBits) {
    if (!referenceDecoderAvailable()) GTEST_SKIP() << "no reference decoder to run here";
    const std::vector<std::vector<uint16_t>> rows = {
        {0, 32768, 0, 32768, 65535, 0, 65535, 1, 32768, 65535, 32767, 0},
        {65535, 65535, 0, 0, 32768, 32768, 1, 32769, 0, 65535, 0, 32767},
        {32768, 0, 65535, 32767, 32768, 1, 0, 0, 65535, 65535, 32768, 32768},
    };
    std::vector<uint16_t> values;
    for (const std::vector<uint16_t> &row : rows)
        values.insert(values.end(), row.begin(), row.end());
    SourceImage image = SourceImage::of(12, 3, 1, 16, 2, values, 1);
    for (int32_t psv = 1; psv <= 7; ++psv) {
        for (bool fixed : {false, true}) {
            SCOPED_TRACE("psv " + std::to_string(psv) + (fixed ? " fixed" : " optimal"));
            ZirConvLosslessEncodeOptions options = encodeOptions(psv, 0, 0, fixed);
            Encoded encoded = encodeToMemory(image, &options);
            ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
            std::string failure;
            std::vector<uint16_t> decoded = referenceDecode(encoded.file, failure);
            ASSERT_EQ(failure, "");
            EXPECT_EQ(firstDifference(values, decoded, image), "");
        }
    }
}

// A larger image that fills many output pieces, with restarts that are not a
// divisor of the height and RSTn indices that wrap past 7.
TEST(LosslessExportRoundTrip, LargeImageWithManyRestarts) {
    if (!referenceDecoderAvailable()) GTEST_SKIP() << "no reference decoder to run here";
    SourceImage image = SourceImage::mixed(613, 301, 3, 16, 2, 77);
    ZirConvLosslessEncodeOptions options = encodeOptions(4, 0, 7);
    Encoded encoded = encodeToMemory(image, &options);
    ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
    std::string failure;
    std::vector<uint16_t> decoded = referenceDecode(encoded.file, failure);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(firstDifference(image.values, decoded, image), "");
    EXPECT_EQ(compareWithImport(encoded.file, image, 0), "");
}

}  // namespace
}  // namespace lossless_export_test
