// Round trips through the public lossless import: images coded by the test
// encoder must come back as the bytes that the output rule gives for the
// source samples (computed from the source, not by any decoder), with
// nothing written outside the rows: every buffer has a stride wider than
// the row and a guard area after its last byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/lossless_encoder.h"
#include "support/lossless_expected_output.h"
#include "support/memory_stream.h"
#include "support/test_files.h"
#include "zirconv.h"

namespace zirconv_test {
namespace {

constexpr uint8_t kUntouched = 0xA5;
constexpr size_t kGuardBytes = 64;
constexpr int kStrideSlack = 3;

// Half the lines noise over the whole range (every category, wrap-around of
// the differences), half a gentle slope (small categories, long runs).
LosslessImage testImage(int width, int height, int precision, int components, int hFirst,
                        uint32_t seed) {
    LosslessImage image = LosslessImage::blank(width, height, precision, components, hFirst);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> any(0, image.maxSample());
    std::uniform_int_distribution<uint32_t> wobble(0, 3);
    for (size_t c = 0; c < image.components.size(); ++c) {
        LosslessPlane &plane = image.components[c];
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                uint32_t slope = (static_cast<uint32_t>(x + 2 * y) * 3 + wobble(rng) + 40 * c);
                plane.at(x, y) =
                    static_cast<uint16_t>(y % 2 ? any(rng) : slope & image.maxSample());
            }
        }
    }
    return image;
}

// Where a decoded buffer first differs from the expected one, in words.
std::string describeMismatch(const std::vector<uint8_t> &expected, const std::vector<uint8_t> &got,
                             int stride) {
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == got[i]) continue;
        std::ostringstream text;
        text << "first difference at byte " << i << " (buffer row " << i / stride << ", byte "
             << i % stride << "): expected " << int(expected[i]) << ", got " << int(got[i]);
        return text.str();
    }
    return "";
}

enum class Source { HostStream, FileDescriptor };

// Encodes, imports through a host stream and compares the whole buffer,
// guard area included. Returns an empty string when all bytes match.
std::string roundTrip(const LosslessImage &image, const EncodeOptions &options,
                      Source from = Source::HostStream) {
    std::vector<uint8_t> stream = encodeLossless(image, options);
    int stride = image.width * expectedBytesPerColumn(image, options.layout) + kStrideSlack;
    std::vector<uint8_t> expected =
        expectedImportOutput(image, options.pointTransform, options.layout, stride, kUntouched);
    expected.resize(expected.size() + kGuardBytes, kUntouched);
    std::vector<uint8_t> pixels(expected.size(), kUntouched);

    int32_t result = 0;
    if (from == Source::HostStream) {
        MemoryStream source(stream);
        result = ZirConv_LosslessJPEG_Import_FromStream(&source, pixels.data(), image.width,
                                                        image.height, stride, nullptr);
    } else {
        TempFile file(stream, "roundtrip.jpg");
        int fd = file.openForReading();
        result = ZirConv_LosslessJPEG_Import(fd, pixels.data(), image.width, image.height, stride,
                                             nullptr);
        zirconv_test::closeHandle(fd);
    }
    if (expectedImportRefused(image, options.layout)) {
        if (result != 0) return "import of a refused layout returned " + std::to_string(result);
        return describeMismatch(std::vector<uint8_t>(pixels.size(), kUntouched), pixels, stride);
    }
    if (result != 1) return "import returned " + std::to_string(result);
    return describeMismatch(expected, pixels, stride);
}

// --- The table: predictor x point transform x precision x components x
// --- sampling x restart interval x size ---------------------------------------

struct TableRow {
    int psv;
    int precision;
};

void PrintTo(const TableRow &row, std::ostream *out) {
    *out << "PSV " << row.psv << ", precision " << row.precision;
}

std::string rowName(const testing::TestParamInfo<TableRow> &info) {
    return "psv" + std::to_string(info.param.psv) + "_p" + std::to_string(info.param.precision);
}

class LosslessRoundTripTable : public testing::TestWithParam<TableRow> {};

TEST_P(LosslessRoundTripTable, EveryCombinationComesBackExactly) {
    const TableRow row = GetParam();
    const int p = row.precision;
    std::vector<int> pointTransforms{0, 1, p - 1};
    if (p == 2) pointTransforms = {0, 1};
    struct Size {
        int width, height;
    };
    uint32_t seed = 1;
    for (int pt : pointTransforms) {
        for (int components = 1; components <= 4; ++components) {
            for (int h : {1, 2}) {
                for (int restartRows : {0, 1, 3}) {
                    for (Size size : {Size{7, 5}, Size{8, 6}}) {
                        LosslessImage image =
                            testImage(size.width, size.height, p, components, h, seed++);
                        EncodeOptions options;
                        options.psv = row.psv;
                        options.pointTransform = pt;
                        options.restartRows = restartRows;
                        SCOPED_TRACE(testing::Message()
                                     << "pt " << pt << ", " << components << " components, H " << h
                                     << ", restart every " << restartRows << " rows, " << size.width
                                     << "x" << size.height);
                        EXPECT_EQ(roundTrip(image, options), "");
                    }
                }
            }
        }
    }
}

std::vector<TableRow> tableRows() {
    std::vector<TableRow> rows;
    for (int psv = 0; psv <= 7; ++psv) {
        for (int precision : {2, 8, 12, 16}) rows.push_back({psv, precision});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(All, LosslessRoundTripTable, testing::ValuesIn(tableRows()), rowName);

// --- Random images ------------------------------------------------------------------

TEST(LosslessRoundTrip, RandomImagesAndSettings) {
    std::mt19937 rng(20261216);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 150; ++trial) {
        int width = pick(1, 70);
        int height = pick(1, 40);
        int precision = pick(2, 16);
        int components = pick(1, 4);
        int h = pick(1, 2);
        LosslessImage image = testImage(width, height, precision, components, h, rng());
        EncodeOptions options;
        options.psv = pick(0, 7);
        options.pointTransform = pick(0, precision - 1);
        options.restartRows = pick(0, 1) ? pick(1, height) : 0;
        options.layout =
            pick(0, 3) == 0 ? ScanLayout::OneScanPerComponent : ScanLayout::Interleaved;
        options.shareOptimisedTable = pick(0, 1) == 1;
        SCOPED_TRACE(testing::Message()
                     << "trial " << trial << ": " << width << "x" << height << " P" << precision
                     << " " << components << " comp H" << h << " psv " << options.psv << " pt "
                     << options.pointTransform << " restart " << options.restartRows
                     << (options.layout == ScanLayout::OneScanPerComponent ? " one scan each" : "")
                     << (options.shareOptimisedTable ? " shared table" : ""));
        EXPECT_EQ(roundTrip(image, options), "");
    }
}

// --- Cases that pin down particular rules ----------------------------------------------

// 16-bit samples of 32768 and more: predictors 5 to 7 halve sums and
// differences of unsigned values.
TEST(LosslessRoundTrip, SixteenBitSamplesAbove32767WithHalvingPredictors) {
    LosslessImage image = LosslessImage::blank(40, 30, 16, 1);
    std::mt19937 rng(5);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Mostly near the top of the range, with jumps across 32768.
            uint32_t v = 40000 + 600 * x + 300 * y + rng() % 2000;
            if ((x + y) % 11 == 0) v = 32768 + rng() % 64;
            image.components[0].at(x, y) = static_cast<uint16_t>(std::min<uint32_t>(v, 65535));
        }
    }
    for (int psv : {5, 6, 7}) {
        for (int pt : {0, 3}) {
            EncodeOptions options;
            options.psv = psv;
            options.pointTransform = pt;
            EXPECT_EQ(roundTrip(image, options), "") << "psv " << psv << " pt " << pt;
        }
    }
    // The same with three components, which exercises the B, G, R layout.
    LosslessImage rgb = LosslessImage::blank(40, 30, 16, 3);
    for (int c = 0; c < 3; ++c) rgb.components[c].samples = image.components[0].samples;
    for (uint16_t &s : rgb.components[2].samples) s = static_cast<uint16_t>(65535 - s);
    EncodeOptions options;
    options.psv = 6;
    EXPECT_EQ(roundTrip(rgb, options), "");
}

// A handed table whose codes are all 9 to 16 bits long: every symbol is
// found past the first eight bits.
TEST(LosslessRoundTrip, CodesOfNineToSixteenBits) {
    std::vector<int> lengths;
    for (int category = 0; category < kLosslessCategoryCount; ++category) {
        lengths.push_back(9 + (category * 5) % 8);
    }
    HuffmanTableSpec longCodes = HuffmanTableSpec::fromCodeLengths(lengths);
    for (int precision : {8, 16}) {
        for (int psv : {1, 4, 7}) {
            LosslessImage image = testImage(23, 9, precision, 3, 1, 77 + psv);
            EncodeOptions options;
            options.psv = psv;
            options.tables = {longCodes};
            options.tableOfComponent = {0, 0, 0};
            options.restartRows = 4;
            EXPECT_EQ(roundTrip(image, options), "") << "P" << precision << " psv " << psv;
        }
    }
}

// A mix of short and long codes in two tables, one per component group.
TEST(LosslessRoundTrip, TwoHandedTablesWithShortAndLongCodes) {
    std::vector<int> mixed{2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16};
    std::vector<int> flat(kLosslessCategoryCount, 5);
    EncodeOptions options;
    options.psv = 4;
    options.tables = {HuffmanTableSpec::fromCodeLengths(mixed),
                      HuffmanTableSpec::fromCodeLengths(flat)};
    options.tableOfComponent = {1, 0, 1};
    EXPECT_EQ(roundTrip(testImage(31, 17, 16, 3, 1, 3), options), "");
}

// Differences of exactly 32768 are category 16 with no further bits. With a
// table of only categories 0 and 16 the encoder refuses anything else, so
// the stream is known to hold them.
TEST(LosslessRoundTrip, Category16) {
    LosslessImage image = LosslessImage::blank(9, 4, 16, 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 9; ++x) image.components[0].at(x, y) = x % 2 ? 32768 : 0;
    }
    std::vector<int> lengths(kLosslessCategoryCount, 0);
    lengths[0] = 1;
    lengths[16] = 2;
    EncodeOptions options;
    options.psv = 2;
    options.tables = {HuffmanTableSpec::fromCodeLengths(lengths)};
    EXPECT_EQ(roundTrip(image, options), "");
    options.restartRows = 1;  // every line a lead line: 32768 after every sample
    EXPECT_EQ(roundTrip(image, options), "");
    options.tables.clear();  // and with a table built from the data
    EXPECT_EQ(roundTrip(image, options), "");
}

// A frame in several scans is delivered whole: with a scan per component a
// three-component frame still gives B, G, R. With its first component
// sampled 2x1 it is refused, before any row is written.
TEST(LosslessRoundTrip, EveryScanOfTheFrame) {
    for (int components : {1, 2, 3, 4}) {
        for (int h : {1, 2}) {
            EncodeOptions options;
            options.layout = ScanLayout::OneScanPerComponent;
            options.psv = 7;
            options.restartRows = 2;
            EXPECT_EQ(roundTrip(testImage(13, 7, 8, components, h, 9), options), "")
                << components << " components, H " << h;
        }
    }
}

// Images one sample wide or one line high, where the lead line and the
// first column rules meet.
TEST(LosslessRoundTrip, SingleRowAndSingleColumnImages) {
    for (int psv = 0; psv <= 7; ++psv) {
        for (int components : {1, 3}) {
            for (int h : {1, 2}) {
                EncodeOptions options;
                options.psv = psv;
                EXPECT_EQ(roundTrip(testImage(1, 9, 8, components, h, 4), options), "")
                    << "1x9 psv " << psv << " comps " << components << " H " << h;
                EXPECT_EQ(roundTrip(testImage(9, 1, 12, components, h, 5), options), "")
                    << "9x1 psv " << psv << " comps " << components << " H " << h;
            }
        }
    }
}

// Restart intervals wrapping from RST7 to RST0 in a taller image.
TEST(LosslessRoundTrip, RestartNumbersWrap) {
    for (int components : {1, 3}) {
        for (int h : {1, 2}) {
            EncodeOptions options;
            options.psv = 5;
            options.restartRows = 2;
            EXPECT_EQ(roundTrip(testImage(11, 40, 8, components, h, 6), options), "")
                << components << " comps H " << h;
        }
    }
}

// A larger, smoother image: long runs of the same categories through many
// refills of the decoder's input.
TEST(LosslessRoundTrip, LargerSmoothImage) {
    LosslessImage image = LosslessImage::blank(301, 203, 12, 3, 2);
    std::mt19937 rng(11);
    for (size_t c = 0; c < 3; ++c) {
        LosslessPlane &plane = image.components[c];
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                plane.at(x, y) =
                    static_cast<uint16_t>((x * 9 + y * 13 + c * 700 + rng() % 16) & 0xFFF);
            }
        }
    }
    for (int psv : {1, 6}) {
        EncodeOptions options;
        options.psv = psv;
        options.pointTransform = 2;
        options.restartRows = psv == 6 ? 7 : 0;
        EXPECT_EQ(roundTrip(image, options), "") << "psv " << psv;
    }
}

// A DRI interval that would put a restart inside a row is refused before a
// row is written (250 MCUs at width 100; 99, less than a row); one at least
// as long as the image never restarts and decodes.
TEST(LosslessRoundTrip, RestartIntervalsInsideARowAreRefused) {
    LosslessImage image = testImage(100, 9, 8, 1, 1, 12);
    for (int written : {250, 99, 899}) {
        EncodeOptions options;
        options.psv = 4;
        options.restartRows = written >= 100 ? written / 100 : 0;
        options.writtenRestartInterval = written;
        std::vector<uint8_t> stream = encodeLossless(image, options);
        MemoryStream source(stream);
        std::vector<uint8_t> pixels(100 * 9, kUntouched);
        EXPECT_EQ(
            ZirConv_LosslessJPEG_Import_FromStream(&source, pixels.data(), 100, 9, 100, nullptr), 0)
            << written;
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kUntouched), 100 * 9) << written;
    }
    EncodeOptions longerThanTheImage;
    longerThanTheImage.psv = 4;
    longerThanTheImage.writtenRestartInterval = 901;
    EXPECT_EQ(roundTrip(image, longerThanTheImage), "");
}

// Lines longer than 32767 samples, with and without pairs of columns.
TEST(LosslessRoundTrip, WiderThan32767) {
    for (int h : {1, 2}) {
        for (int components : {1, 3}) {
            for (int restartRows : {0, 1}) {  // a DRI holds at most 65535 MCUs
                EncodeOptions options;
                options.psv = 6;
                options.restartRows = restartRows;
                EXPECT_EQ(roundTrip(testImage(40001, 4, 8, components, h, 13), options), "")
                    << components << " comps H " << h << " restart " << restartRows;
            }
        }
    }
}

TEST(LosslessRoundTrip, FromAFileDescriptor) {
    EncodeOptions options;
    options.psv = 7;
    options.restartRows = 3;
    for (int h : {1, 2}) {
        EXPECT_EQ(roundTrip(testImage(33, 21, 12, 3, h, 14), options, Source::FileDescriptor), "")
            << "H " << h;
    }
}

// A PSV outside 0..7 names no predictor. When every line starts a restart
// interval no sample is predicted from its neighbours and the image decodes;
// otherwise the import fails at line 1, keeping line 0 (the last buffer row)
// and leaving everything else untouched.
TEST(LosslessRoundTrip, UndefinedPredictorOnlyMattersOutsideLeadLines) {
    LosslessImage image = testImage(6, 4, 8, 3, 1, 15);
    EncodeOptions leadLinesOnly;
    leadLinesOnly.psv = 9;
    leadLinesOnly.restartRows = 1;
    EXPECT_EQ(roundTrip(image, leadLinesOnly), "");

    std::vector<uint8_t> stream = encodeLossless(image, EncodeOptions{});
    size_t ss = 0;
    for (size_t i = 0; i + 1 < stream.size(); ++i) {
        if (stream[i] == 0xFF && stream[i + 1] == 0xDA) ss = i + 4 + 1 + 2 * 3;
    }
    ASSERT_NE(ss, 0u);
    ASSERT_EQ(stream[ss], 1);
    stream[ss] = 9;
    const int stride = 6 * 3 + kStrideSlack;
    std::vector<uint8_t> expected =
        expectedImportOutput(image, 0, ScanLayout::Interleaved, stride, kUntouched);
    std::fill(expected.begin(), expected.end() - stride, kUntouched);
    expected.resize(expected.size() + kGuardBytes, kUntouched);
    std::vector<uint8_t> pixels(expected.size(), kUntouched);
    MemoryStream source(stream);
    EXPECT_EQ(ZirConv_LosslessJPEG_Import_FromStream(&source, pixels.data(), 6, 4, stride, nullptr),
              0);
    EXPECT_EQ(describeMismatch(expected, pixels, stride), "");
}

// A point transform as large as the precision leaves nothing of the samples.
TEST(LosslessRoundTrip, PointTransformNotBelowPrecision) {
    for (int pt : {8, 12}) {
        EncodeOptions options;
        options.pointTransform = pt;
        options.psv = 4;
        EXPECT_EQ(roundTrip(testImage(7, 5, 8, 3, 1, 16), options), "") << "pt " << pt;
    }
}

}  // namespace
}  // namespace zirconv_test
