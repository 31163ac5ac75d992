// The two-chain decode of one-component scans (taken for input read in place
// from memory) against the one-chain decode (taken for a host's stream), on
// images large enough for it to run and of an entropy the two-sample look-up
// leaves alone: the same status, text and samples, for intact data of every
// precision and predictor and for data damaged in the middle or cut short.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/lossless_encoder.h"
#include "support/memory_stream.h"
#include "zirconv.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zirconv_test::EncodeOptions;
using zirconv_test::LosslessImage;

constexpr uint16_t kUntouched = 0xA5A5;

// Shading with noise of the given spread: a few to about fourteen coded bits
// per sample.
LosslessImage noisyImage(int width, int height, int precision, double spread, uint32_t seed) {
    LosslessImage image = LosslessImage::blank(width, height, precision, 1);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, spread);
    const double top = image.maxSample();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double value = top * (0.5 + 0.3 * ((x + 2 * y) % 97) / 97.0) + noise(rng);
            value = std::min(std::max(value, 0.0), top);
            image.components[0].at(x, y) = static_cast<uint16_t>(value);
        }
    }
    return image;
}

struct Outcome {
    ZirConvStatus status;
    std::string text;
    std::vector<uint16_t> samples;
};

Outcome decode(const Bytes &jpeg, int width, int height, bool fromMemory) {
    Outcome outcome;
    outcome.samples.assign(static_cast<size_t>(width) * height, kUntouched);
    ZirConvMessage message{};
    message.size = sizeof message;
    const size_t bytes = outcome.samples.size() * 2;
    if (fromMemory) {
        outcome.status = ZirConv_LosslessJPEG_Decode16_FromMemory(
            jpeg.data(), jpeg.size(), outcome.samples.data(), bytes, width * 2, nullptr, &message);
    } else {
        zirconv_test::MemoryStream stream(jpeg);
        outcome.status = ZirConv_LosslessJPEG_Decode16_FromStream(
            &stream, outcome.samples.data(), bytes, width * 2, nullptr, &message);
    }
    outcome.text = message.text;
    return outcome;
}

void expectSameDecode(const Bytes &jpeg, int width, int height, const std::string &name) {
    const Outcome memory = decode(jpeg, width, height, true);
    const Outcome stream = decode(jpeg, width, height, false);
    EXPECT_EQ(memory.status, stream.status) << name << ": " << memory.text;
    EXPECT_EQ(memory.text, stream.text) << name;
    EXPECT_TRUE(memory.samples == stream.samples) << name;
}

// Where the scan's coded data starts: after the SOS segment.
size_t scanDataStart(const Bytes &jpeg) {
    for (size_t i = 0; i + 3 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    ADD_FAILURE() << "no scan";
    return 0;
}

TEST(TwoChainDecode, GivesTheOneChainResultForEveryPrecisionAndPredictor) {
    struct Case {
        int precision;
        double spread;
    };
    const Case cases[] = {{8, 6}, {8, 20}, {10, 30}, {12, 40}, {12, 300}, {16, 900}, {16, 6000}};
    int trial = 0;
    for (const Case &c : cases) {
        for (int psv = 0; psv <= 7; ++psv) {
            const int width = 300 + 37 * (trial % 5), height = 240;
            LosslessImage image = noisyImage(width, height, c.precision, c.spread, ++trial);
            EncodeOptions options;
            options.psv = psv;
            options.pointTransform = trial % 3 == 0 ? 1 : 0;
            const Bytes jpeg = zirconv_test::encodeLossless(image, options);
            expectSameDecode(jpeg, width, height,
                             "P" + std::to_string(c.precision) + " spread " +
                                 std::to_string(c.spread) + " psv " + std::to_string(psv));
        }
    }
}

// Each component in a scan of its own: every scan is decoded in two chains
// and delivered to its place in the pixels.
TEST(TwoChainDecode, GivesTheOneChainResultForAScanPerComponent) {
    const int width = 400, height = 200;
    LosslessImage image = LosslessImage::blank(width, height, 10, 3);
    for (int c = 0; c < 3; ++c) {
        image.components[static_cast<size_t>(c)] =
            noisyImage(width, height, 10, 25.0 + 10 * c, 40u + static_cast<uint32_t>(c))
                .components[0];
    }
    EncodeOptions options;
    options.psv = 4;
    options.layout = zirconv_test::ScanLayout::OneScanPerComponent;
    const Bytes jpeg = zirconv_test::encodeLossless(image, options);
    expectSameDecode(jpeg, width * 3, height, "scan per component");
}

// Damage anywhere in the data: a byte changed (a code no table has, or
// samples that differ from there on), a marker in the middle, the data cut
// short. Both decodes fail (or go on) alike, and deliver the same rows.
TEST(TwoChainDecode, FailsAsTheOneChainDecodeOnDamagedData) {
    const int width = 512, height = 256;
    LosslessImage image = noisyImage(width, height, 12, 200, 7);
    EncodeOptions options;
    options.psv = 6;
    const Bytes jpeg = zirconv_test::encodeLossless(image, options);
    const size_t start = scanDataStart(jpeg);
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> place(start, jpeg.size() - 3);
    for (int k = 0; k < 60; ++k) {
        const size_t at = place(rng);
        Bytes changed = jpeg;
        std::string name;
        switch (k % 4) {
            case 0:
                changed[at] = static_cast<uint8_t>(rng());
                name = "byte changed";
                break;
            case 1:
                std::fill(changed.begin() + static_cast<long>(at),
                          changed.begin() + static_cast<long>(std::min(at + 6, jpeg.size() - 2)),
                          0xFE);
                name = "run of long codes";
                break;
            case 2:
                changed[at] = 0xFF;
                changed[at + 1] = 0xD3;
                name = "marker in the data";
                break;
            default:
                changed.resize(at);
                name = "cut short";
                break;
        }
        expectSameDecode(changed, width, height, name + " at " + std::to_string(at));
    }
}

}  // namespace
