// The layout and size of the files the lossless export writes: the marker
// sequence, the restart markers, byte stuffing, the comment, the size
// against the bound an optimal coder reaches for the image's histogram, and
// the progress reports.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "lossless/lossless_export_helpers.h"
#include "support/lossless_huffman.h"

namespace lossless_export_test {
namespace {

// --- A reader of the file's structure, written for these tests -------------

struct Layout {
    std::vector<int> markers;         // every marker in file order
    size_t headerBytes = 0;           // bytes before the first entropy-coded byte
    size_t codedBytes = 0;            // entropy-coded bytes, stuffed zeros included
    size_t stuffedZeros = 0;          // zero bytes that follow a coded 0xFF
    std::vector<uint8_t> comment;     // body of the COM segment
    std::vector<uint8_t> scanHeader;  // SOS body after its length field
};

Layout readLayout(const std::vector<uint8_t> &file) {
    Layout layout;
    size_t i = 0;
    bool inScan = false;
    while (i + 1 < file.size()) {
        if (inScan && !(file[i] == 0xFF && file[i + 1] != 0x00)) {
            // Coded data: a 0xFF must be followed by a stuffed zero or a marker.
            if (file[i] == 0xFF) {
                ++layout.stuffedZeros;
                layout.codedBytes += 2;
                i += 2;
            } else {
                ++layout.codedBytes;
                ++i;
            }
            continue;
        }
        if (file[i] != 0xFF) throw std::runtime_error("expected a marker at " + std::to_string(i));
        int marker = file[i + 1];
        layout.markers.push_back(marker);
        i += 2;
        if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (i + 2 > file.size()) throw std::runtime_error("segment length missing");
        size_t length = size_t{file[i]} << 8 | file[i + 1];
        if (length < 2 || i + length > file.size()) throw std::runtime_error("bad segment length");
        std::vector<uint8_t> body(file.begin() + i + 2, file.begin() + i + length);
        if (marker == 0xFE) layout.comment = body;
        i += length;
        if (marker == 0xDA) {
            layout.scanHeader = body;
            layout.headerBytes = i;
            inScan = true;
        }
    }
    if (i != file.size()) throw std::runtime_error("bytes after the last marker");
    return layout;
}

// --- Format ---------------------------------------------------------------------

TEST(LosslessExportFormat, MarkersInOrderWithRestartsCountingModuloEight) {
    SourceImage image = SourceImage::mixed(9, 40, 2, 12, 2, 5);
    ZirConvLosslessEncodeOptions options = encodeOptions(6, 2, 2);
    Encoded encoded = encodeToMemory(image, &options);
    ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
    Layout layout = readLayout(encoded.file);
    std::vector<int> expected = {0xD8, 0xC3, 0xC4, 0xDD, 0xDA};
    for (int k = 0; k < 19; ++k) expected.push_back(0xD0 + k % 8);  // every 2 of 40 rows
    expected.push_back(0xD9);
    EXPECT_EQ(layout.markers, expected);
    // Two components, tables 0 and 1; Ss = 6, Se = 0, Ah = 0, Al = 2.
    EXPECT_EQ(layout.scanHeader, (std::vector<uint8_t>{2, 1, 0x00, 2, 0x10, 6, 0, 2}));
    // DRI holds 2 rows of 9 MCUs.
    const std::vector<uint8_t> dri = {0xFF, 0xDD, 0x00, 0x04, 0x00, 18};
    EXPECT_NE(std::search(encoded.file.begin(), encoded.file.end(), dri.begin(), dri.end()),
              encoded.file.end());
}

TEST(LosslessExportFormat, NullOptionsMeanPredictorOneAndTablesPerComponent) {
    SourceImage image = SourceImage::mixed(8, 8, 3, 8, 1, 9);
    Encoded encoded = encodeToMemory(image, nullptr);
    ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
    Layout layout = readLayout(encoded.file);
    EXPECT_EQ(layout.markers, (std::vector<int>{0xD8, 0xC3, 0xC4, 0xDA, 0xD9}));
    EXPECT_EQ(layout.scanHeader, (std::vector<uint8_t>{3, 1, 0x00, 2, 0x10, 3, 0x20, 1, 0, 0}));
    // Same file as options of all zeros.
    ZirConvLosslessEncodeOptions zeros = encodeOptions(0);
    EXPECT_EQ(encodeToMemory(image, &zeros).file, encoded.file);
}

TEST(LosslessExportFormat, FixedTableIsSharedByAllComponents) {
    SourceImage image = SourceImage::mixed(8, 8, 4, 10, 2, 9);
    ZirConvLosslessEncodeOptions options = encodeOptions(1, 0, 0, true);
    Encoded encoded = encodeToMemory(image, &options);
    ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
    EXPECT_EQ(readLayout(encoded.file).scanHeader,
              (std::vector<uint8_t>{4, 1, 0, 2, 0, 3, 0, 4, 0, 1, 0, 0}));
}

TEST(LosslessExportFormat, CommentIsWrittenAsGiven) {
    SourceImage image = SourceImage::mixed(5, 4, 1, 8, 1, 3);
    for (size_t length : {size_t{1}, size_t{300}, size_t{65533}}) {
        std::vector<uint8_t> text(length);
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<uint8_t>(i * 7 + 0xF0);
        ZirConvLosslessEncodeOptions options = encodeOptions();
        options.comment = text.data();
        options.commentLength = static_cast<uint32_t>(length);
        Encoded encoded = encodeToMemory(image, &options);
        ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
        Layout layout = readLayout(encoded.file);
        EXPECT_EQ(layout.markers[1], 0xFE);
        EXPECT_EQ(layout.comment, text);
        EXPECT_EQ(compareWithImport(encoded.file, image, 0), "");
    }
}

// --- Size ------------------------------------------------------------------------

int32_t categoryOf(int32_t d) {
    int32_t m = std::abs(d), c = 0;
    while (m != 0) {
        ++c;
        m >>= 1;
    }
    return c;
}

// The histograms of the categories the image's differences fall in, one per
// component, computed here from the predictor formulas with the first row
// predicted from the left and the first column from above; no restarts.
std::vector<std::array<uint64_t, 256>> categoryHistograms(const SourceImage &image, int32_t psv) {
    std::vector<std::array<uint64_t, 256>> histograms(image.components);
    for (auto &h : histograms) h.fill(0);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            for (int32_t k = 0; k < image.components; ++k) {
                int32_t px = image.at(x, y, k);
                int32_t prediction;
                if (x == 0 && y == 0) {
                    prediction = 1 << (image.precision - 1);
                } else if (y == 0) {
                    prediction = image.at(x - 1, y, k);
                } else if (x == 0) {
                    prediction = image.at(x, y - 1, k);
                } else {
                    int32_t a = image.at(x - 1, y, k), b = image.at(x, y - 1, k),
                            c = image.at(x - 1, y - 1, k);
                    const int32_t predictions[8] = {
                        0,           a, b, c, a + b - c, a + ((b - c) >> 1), b + ((a - c) >> 1),
                        (a + b) >> 1};
                    prediction = predictions[psv];
                }
                int32_t d = (px - prediction) & 0xFFFF;
                if (d > 32768) d -= 65536;
                ++histograms[k][categoryOf(d)];
            }
        }
    }
    return histograms;
}

// Coded bits of an optimal table limited to 16-bit codes, plus the extra
// bits (none for category 16).
uint64_t optimalCodedBits(const std::array<uint64_t, 256> &histogram) {
    zirconv_test::HuffmanCodes codes =
        zirconv_test::huffmanCodesFor(zirconv_test::optimalHuffmanTable(histogram));
    uint64_t bits = 0;
    for (int s = 0; s <= 16; ++s) bits += histogram[s] * (codes.length[s] + (s < 16 ? s : 0));
    return bits;
}

struct SizeCase {
    const char *name;
    SourceImage image;
    int32_t psv;
};

// A row whose differences from the left neighbour follow Fibonacci counts
// per category: an unlimited Huffman code would need 17 bits.
SourceImage skewedRow() {
    std::vector<uint16_t> values;
    uint32_t fib[17] = {1, 1};
    for (int c = 2; c < 17; ++c) fib[c] = fib[c - 1] + fib[c - 2];
    uint32_t sample = 32768;
    values.push_back(static_cast<uint16_t>(sample));
    for (int c = 16; c >= 0; --c) {
        for (uint32_t n = 0; n < fib[c]; ++n) {
            int32_t d = c == 0 ? 0 : c == 16 ? 32768 : (1 << (c - 1)) + static_cast<int32_t>(n % 3);
            sample = (sample + static_cast<uint32_t>(n % 2 ? d : -d)) & 0xFFFF;
            values.push_back(static_cast<uint16_t>(sample));
        }
    }
    int32_t width = static_cast<int32_t>(values.size());
    return SourceImage::of(width, 1, 1, 16, 2, values);
}

TEST(LosslessExportSize, WithinHalfAPercentOfTheOptimalBound) {
    std::vector<uint16_t> smooth(256 * 256), ramp(300 * 200 * 3);
    for (size_t i = 0; i < smooth.size(); ++i) {
        smooth[i] = static_cast<uint16_t>((i % 256) / 2 + (i / 256) / 3 +
                                          (static_cast<uint32_t>(i) * 2654435761u >> 30));
    }
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint16_t>((i / 3 % 300) * 200 + i % 3 * 999 + (i * 40503u) % 97);
    const SizeCase cases[] = {
        {"smooth 8-bit gray, psv 1", SourceImage::of(256, 256, 1, 8, 1, smooth), 1},
        {"smooth 8-bit gray, psv 7", SourceImage::of(256, 256, 1, 8, 1, smooth), 7},
        {"noisy 12-bit, 2 components, psv 4", SourceImage::mixed(200, 160, 2, 12, 2, 4), 4},
        {"16-bit RGB ramp, psv 6", SourceImage::of(300, 200, 3, 16, 2, ramp), 6},
        {"constant 16-bit", SourceImage::of(64, 64, 1, 16, 2, std::vector<uint16_t>(4096, 4321)),
         1},
        {"16-bit row needing code length limits", skewedRow(), 1},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ZirConvLosslessEncodeOptions options = encodeOptions(c.psv);
        Encoded encoded = encodeToMemory(c.image, &options);
        ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
        Layout layout = readLayout(encoded.file);
        uint64_t codedBits = 0;
        for (const auto &histogram : categoryHistograms(c.image, c.psv)) {
            codedBits += optimalCodedBits(histogram);
        }
        // Headers as written, the coded bits in whole bytes, the stuffed
        // zeros, EOI.
        const double bound = double(layout.headerBytes) + double((codedBits + 7) / 8) +
                             double(layout.stuffedZeros) + 2;
        EXPECT_LE(double(encoded.file.size()), bound * 1.005)
            << "file " << encoded.file.size() << " bytes, bound " << bound;
        EXPECT_EQ(layout.codedBytes - layout.stuffedZeros, (codedBits + 7) / 8)
            << "coded bytes differ from an optimal table's";
    }
}

// --- Progress -------------------------------------------------------------------

std::vector<int32_t> gReports;
void recordReport(int32_t percent) {
    gReports.push_back(percent);
}

TEST(LosslessExportProgress, EveryPercentOnceInOrderFromZeroToHundred) {
    for (bool fixed : {false, true}) {
        for (int32_t height : {1, 3, 250}) {
            SCOPED_TRACE(std::to_string(height) + (fixed ? " rows, fixed" : " rows, optimal"));
            SourceImage image = SourceImage::mixed(4, height, 1, 8, 1, 2);
            ZirConvLosslessEncodeOptions options = encodeOptions(1, 0, 0, fixed);
            options.progress = recordReport;
            gReports.clear();
            ASSERT_EQ(encodeToMemory(image, &options).status, ZIRCONV_OK);
            // The helper encodes twice (size query, then the file).
            ASSERT_EQ(gReports.size() % 2, 0u);
            std::vector<int32_t> one(gReports.begin(), gReports.begin() + gReports.size() / 2);
            ASSERT_FALSE(one.empty());
            EXPECT_EQ(one.front(), 0);
            EXPECT_EQ(one.back(), 100);
            for (size_t i = 1; i < one.size(); ++i) EXPECT_GT(one[i], one[i - 1]);
            if (height == 250) {
                EXPECT_EQ(one.size(), 101u);
            }
        }
    }
}

}  // namespace
}  // namespace lossless_export_test
