// The automatic predictor of the lossless export: on a table of small images
// of several kinds its file must be exactly as small as the smallest of the
// seven fixed-predictor files, byte for byte the file of the predictor it
// reports (the lowest-numbered among equally small ones), the same through a
// stream as into memory, and decode to the source with the library's
// decoders and the reference decoder. Also: the report member and the
// options' size, and progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lossless/lossless_export_helpers.h"
#include "support/memory_stream.h"

namespace lossless_export_test {
namespace {

// Images whose best predictor differs: values that vary along one direction
// only favour the predictor looking across it; a plane favours a + b - c;
// a transposition-symmetric image gives predictors 1 and 2 (and 5 and 6) the
// same histograms, so that only the stuffed bytes can tell them apart.
enum class Kind { Mixed, Rows, Columns, Diagonals, Plane, Symmetric, Smooth, Noise };

const char *nameOf(Kind kind) {
    switch (kind) {
        case Kind::Mixed:
            return "mixed";
        case Kind::Rows:
            return "rows";
        case Kind::Columns:
            return "columns";
        case Kind::Diagonals:
            return "diagonals";
        case Kind::Plane:
            return "plane";
        case Kind::Symmetric:
            return "symmetric";
        case Kind::Smooth:
            return "smooth";
        case Kind::Noise:
            return "noise";
    }
    return "?";
}

struct AutoCase {
    Kind kind;
    int32_t width, height, components, precision, bytesPerSample;
    int32_t pointTransform, restartRows;
    bool fixedTable;
};

std::string describe(const AutoCase &c) {
    std::ostringstream text;
    text << nameOf(c.kind) << " " << c.width << "x" << c.height << "x" << c.components << " P"
         << c.precision << " " << c.bytesPerSample << "-byte Pt" << c.pointTransform << " restart"
         << c.restartRows << (c.fixedTable ? " fixed" : " optimal");
    return text.str();
}

SourceImage imageOf(const AutoCase &c, uint32_t seed) {
    if (c.kind == Kind::Mixed) {
        return SourceImage::mixed(c.width, c.height, c.components, c.precision, c.bytesPerSample,
                                  seed);
    }
    std::mt19937 rng(seed);
    const int32_t top = (1 << c.precision) - 1;
    // Per line or diagonal a random level, so that the direction matters.
    std::vector<int32_t> levels(static_cast<size_t>(c.width + c.height) * 2);
    for (int32_t &level : levels) level = static_cast<int32_t>(rng() % (top + 1u));
    std::vector<uint16_t> values;
    for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            for (int32_t k = 0; k < c.components; ++k) {
                int32_t v = 0;
                const int32_t dither = static_cast<int32_t>(rng() % 3) - 1;
                switch (c.kind) {
                    case Kind::Rows:
                        v = levels[y] + dither;
                        break;
                    case Kind::Columns:
                        v = levels[x] + dither;
                        break;
                    case Kind::Diagonals:
                        v = levels[x - y + c.height];
                        break;
                    case Kind::Plane:
                        v = top / 7 + (3 * x + 5 * y) * (top / 256 + 1) + 11 * k;
                        break;
                    case Kind::Symmetric: {
                        // Random but equal at (x, y) and (y, x).
                        const uint32_t lo = static_cast<uint32_t>(x < y ? x : y);
                        const uint32_t hi = static_cast<uint32_t>(x < y ? y : x);
                        uint32_t h = (lo * 73856093u) ^ (hi * 19349663u) ^ (k * 83492791u) ^ seed;
                        h = (h ^ (h >> 13)) * 0x5bd1e995u;
                        v = static_cast<int32_t>((h ^ (h >> 15)) % (top + 1u));
                        break;
                    }
                    case Kind::Smooth:
                        v = static_cast<int32_t>(
                                top * (0.5 + 0.4 * std::sin(x / 5.0 + k) * std::cos(y / 7.0))) +
                            dither;
                        break;
                    default:
                        v = static_cast<int32_t>(rng() % (top + 1u));
                        break;
                }
                values.push_back(static_cast<uint16_t>(v < 0 ? 0 : v > top ? top : v));
            }
        }
    }
    return SourceImage::of(c.width, c.height, c.components, c.precision, c.bytesPerSample,
                           std::move(values), 2);
}

// Every kind with precisions 2 to 16 and 1 to 4 components, point
// transforms, restart intervals of 1 to 3 rows and both table modes, square
// where the kind needs it.
std::vector<AutoCase> allCases() {
    const Kind kinds[] = {Kind::Mixed, Kind::Rows,      Kind::Columns, Kind::Diagonals,
                          Kind::Plane, Kind::Symmetric, Kind::Smooth,  Kind::Noise};
    std::vector<AutoCase> cases;
    int32_t n = 0;
    for (Kind kind : kinds) {
        for (int32_t p = 2; p <= 16; p += 2) {
            AutoCase c;
            c.kind = kind;
            c.precision = p + (n % 3 == 0 && p < 16 ? 1 : 0);
            c.components = 1 + n % 4;
            c.width = 3 + (n * 7) % 29;
            c.height = kind == Kind::Symmetric ? c.width : 2 + (n * 5) % 19;
            c.bytesPerSample = c.precision > 8 || n % 2 ? 2 : 1;
            c.pointTransform = n % 5 == 0 ? (n % c.precision) : 0;
            c.restartRows = n % 4 == 1 ? 1 + n % 3 : 0;
            c.fixedTable = n % 6 == 5;
            cases.push_back(c);
            ++n;
        }
    }
    // A larger symmetric image: thousands of coded bytes, so that the stuffed
    // bytes are what decides between predictors of equal histograms.
    cases.push_back({Kind::Symmetric, 96, 96, 1, 8, 1, 0, 0, false});
    cases.push_back({Kind::Symmetric, 80, 80, 1, 16, 2, 0, 0, false});
    cases.push_back({Kind::Symmetric, 64, 64, 3, 12, 2, 0, 5, true});
    return cases;
}

ZirConvLosslessEncodeOptions optionsFor(const AutoCase &c, int32_t predictor) {
    return encodeOptions(predictor, c.pointTransform, c.restartRows, c.fixedTable);
}

TEST(LosslessExportAutoPredictor, SmallestOfTheSevenAndByteIdenticalToIt) {
    uint32_t seed = 7;
    for (const AutoCase &c : allCases()) {
        SCOPED_TRACE(describe(c));
        const SourceImage image = imageOf(c, seed++);
        std::vector<std::vector<uint8_t>> fixed(8);
        size_t smallest = SIZE_MAX;
        int32_t firstSmallest = 0;
        for (int32_t p = 1; p <= 7; ++p) {
            ZirConvLosslessEncodeOptions options = optionsFor(c, p);
            Encoded encoded = encodeToMemory(image, &options);
            ASSERT_EQ(encoded.status, ZIRCONV_OK) << "predictor " << p << ": " << encoded.message;
            fixed[p] = encoded.file;
            if (encoded.file.size() < smallest) {
                smallest = encoded.file.size();
                firstSmallest = p;
            }
        }
        ZirConvLosslessEncodeOptions options = optionsFor(c, ZIRCONV_PREDICTOR_AUTO);
        options.chosenPredictor = -5;
        Encoded automatic = encodeToMemory(image, &options);
        ASSERT_EQ(automatic.status, ZIRCONV_OK) << automatic.message;
        EXPECT_EQ(automatic.file.size(), smallest);
        EXPECT_EQ(options.chosenPredictor, firstSmallest);
        ASSERT_GE(options.chosenPredictor, 1);
        ASSERT_LE(options.chosenPredictor, 7);
        EXPECT_TRUE(automatic.file == fixed[options.chosenPredictor])
            << "not the file of predictor " << options.chosenPredictor;
    }
}

// A stream cannot be rewound, so there the leader is sized before it is
// written: the same file must come out.
TEST(LosslessExportAutoPredictor, StreamGetsTheSameFileAsMemory) {
    uint32_t seed = 7;
    for (const AutoCase &c : allCases()) {
        SCOPED_TRACE(describe(c));
        const SourceImage image = imageOf(c, seed++);
        ZirConvLosslessEncodeOptions options = optionsFor(c, ZIRCONV_PREDICTOR_AUTO);
        Encoded inMemory = encodeToMemory(image, &options);
        ASSERT_EQ(inMemory.status, ZIRCONV_OK) << inMemory.message;
        const int32_t chosenInMemory = options.chosenPredictor;
        options.chosenPredictor = 0;
        zirconv_test::MemoryStream stream;
        ASSERT_EQ(ZirConv_LosslessJPEG_Encode_ToStream(
                      &stream, image.bytes.data(), image.bytesPerSample, image.width, image.height,
                      image.components, image.precision, image.stride, &options, nullptr),
                  ZIRCONV_OK);
        EXPECT_TRUE(stream.data == inMemory.file);
        EXPECT_EQ(options.chosenPredictor, chosenInMemory);
    }
}

TEST(LosslessExportAutoPredictor, DecodersGiveBackEverySample) {
    const bool reference = referenceDecoderAvailable();
    uint32_t seed = 7;
    for (const AutoCase &c : allCases()) {
        SCOPED_TRACE(describe(c));
        const SourceImage image = imageOf(c, seed++);
        ZirConvLosslessEncodeOptions options = optionsFor(c, ZIRCONV_PREDICTOR_AUTO);
        Encoded encoded = encodeToMemory(image, &options);
        ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
        EXPECT_EQ(compareWithImport(encoded.file, image, c.pointTransform), "");
        if (!reference) continue;
        std::string failure;
        std::vector<uint16_t> decoded = referenceDecode(encoded.file, failure);
        ASSERT_EQ(failure, "");
        EXPECT_EQ(firstDifference(expectedSamples(image, c.pointTransform), decoded, image), "");
    }
    if (!reference) GTEST_SKIP() << "no reference decoder to run here (own decoders checked)";
}

// Images made for one predictor get that predictor, so the choice is not
// stuck on one answer.
TEST(LosslessExportAutoPredictor, ImagesMadeForAPredictorGetIt) {
    struct Expectation {
        Kind kind;
        int32_t predictor;
    };
    const Expectation expectations[] = {
        {Kind::Rows, 1}, {Kind::Columns, 2}, {Kind::Diagonals, 3}, {Kind::Plane, 4}};
    for (const Expectation &e : expectations) {
        SCOPED_TRACE(nameOf(e.kind));
        AutoCase c{e.kind, 40, 30, 1, 12, 2, 0, 0, false};
        const SourceImage image = imageOf(c, 99);
        ZirConvLosslessEncodeOptions options = optionsFor(c, ZIRCONV_PREDICTOR_AUTO);
        Encoded encoded = encodeToMemory(image, &options);
        ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
        EXPECT_EQ(options.chosenPredictor, e.predictor);
    }
}

// A caller built against the first header passes a struct that ends with
// `progress`: it is accepted, automatic mode included, and nothing after it
// is written. One byte shorter is refused. A fixed predictor leaves the
// report alone.
TEST(LosslessExportAutoPredictor, ReportWrittenOnlyWhereTheCallerHasIt) {
    AutoCase c{Kind::Plane, 20, 10, 1, 12, 2, 0, 0, false};
    const SourceImage image = imageOf(c, 3);
    const size_t firstVersionSize =
        offsetof(ZirConvLosslessEncodeOptions, progress) + sizeof(ProgressCallback);

    ZirConvLosslessEncodeOptions options = optionsFor(c, ZIRCONV_PREDICTOR_AUTO);
    Encoded full = encodeToMemory(image, &options);
    ASSERT_EQ(full.status, ZIRCONV_OK);
    EXPECT_EQ(options.chosenPredictor, 4);

    std::vector<uint8_t> storage(sizeof(ZirConvLosslessEncodeOptions) + 16, 0xA5);
    ZirConvLosslessEncodeOptions older = optionsFor(c, ZIRCONV_PREDICTOR_AUTO);
    older.size = static_cast<uint32_t>(firstVersionSize);
    std::memcpy(storage.data(), &older, firstVersionSize);
    const std::vector<uint8_t> before = storage;
    Encoded fromOlder =
        encodeToMemory(image, reinterpret_cast<ZirConvLosslessEncodeOptions *>(storage.data()));
    ASSERT_EQ(fromOlder.status, ZIRCONV_OK) << fromOlder.message;
    EXPECT_TRUE(fromOlder.file == full.file);
    EXPECT_TRUE(storage == before) << "the library wrote past the caller's struct";

    // A size that covers chosenPredictor but not the members after it.
    std::fill(storage.begin(), storage.end(), 0xA5);
    const size_t upToPredictor =
        offsetof(ZirConvLosslessEncodeOptions, chosenPredictor) + sizeof(int32_t);
    older.size = static_cast<uint32_t>(upToPredictor);
    older.chosenPredictor = 0;
    std::memcpy(storage.data(), &older, upToPredictor);
    ASSERT_EQ(
        encodeToMemory(image, reinterpret_cast<ZirConvLosslessEncodeOptions *>(storage.data()))
            .status,
        ZIRCONV_OK);
    int32_t reported = 0;
    std::memcpy(&reported, storage.data() + offsetof(ZirConvLosslessEncodeOptions, chosenPredictor),
                sizeof reported);
    EXPECT_EQ(reported, 4);
    for (size_t i = upToPredictor; i < storage.size(); ++i) {
        ASSERT_EQ(storage[i], 0xA5) << "byte " << i << " written past the caller's size";
    }

    older.size = static_cast<uint32_t>(firstVersionSize - 1);
    EXPECT_EQ(encodeToMemory(image, &older).status, ZIRCONV_BAD_ARGUMENT);

    ZirConvLosslessEncodeOptions fixedPredictor = optionsFor(c, 4);
    fixedPredictor.chosenPredictor = -77;
    ASSERT_EQ(encodeToMemory(image, &fixedPredictor).status, ZIRCONV_OK);
    EXPECT_EQ(fixedPredictor.chosenPredictor, -77);
}

// One component of an interleaved image as an image of its own.
SourceImage componentOf(const SourceImage &image, int32_t k) {
    std::vector<uint16_t> values;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) values.push_back(image.at(x, y, k));
    }
    return SourceImage::of(image.width, image.height, 1, image.precision, image.bytesPerSample,
                           std::move(values));
}

// Components of different kinds (one scan per component should win), and
// of one kind (one interleaved scan should), 2 to 4 components.
SourceImage componentsOfKinds(const std::vector<Kind> &kinds, const AutoCase &shape,
                              uint32_t seed) {
    std::vector<SourceImage> planes;
    for (Kind kind : kinds) {
        AutoCase c = shape;
        c.kind = kind;
        c.components = 1;
        planes.push_back(imageOf(c, seed++));
    }
    std::vector<uint16_t> values;
    for (int32_t y = 0; y < shape.height; ++y) {
        for (int32_t x = 0; x < shape.width; ++x) {
            for (const SourceImage &plane : planes) values.push_back(plane.at(x, y, 0));
        }
    }
    return SourceImage::of(shape.width, shape.height, static_cast<int32_t>(kinds.size()),
                           shape.precision, shape.bytesPerSample, std::move(values), 1);
}

// With scanPerComponent the file is the smaller of the best interleaved file
// and the best file of one scan per component (interleaved on a tie). Each
// scan is coded exactly as the component alone would be, so the best
// per-component file is the sum of the smallest one-component files less
// what they repeat: SOI, SOF3 (but its 3 bytes per component), DRI and EOI.
TEST(LosslessExportAutoPredictor, ScanPerComponentWhenSmallerAndItDecodes) {
    const bool reference = referenceDecoderAvailable();
    const std::vector<std::vector<Kind>> mixes = {
        {Kind::Rows, Kind::Columns},
        {Kind::Columns, Kind::Plane, Kind::Diagonals},
        {Kind::Rows, Kind::Columns, Kind::Diagonals, Kind::Plane},
        {Kind::Smooth, Kind::Smooth, Kind::Smooth},
        {Kind::Noise, Kind::Rows},
        {Kind::Mixed, Kind::Mixed},
        {Kind::Symmetric, Kind::Rows, Kind::Symmetric},
    };
    const AutoCase shapes[] = {
        {Kind::Mixed, 24, 18, 0, 12, 2, 0, 0, false}, {Kind::Mixed, 31, 9, 0, 8, 1, 0, 2, false},
        {Kind::Mixed, 17, 17, 0, 16, 2, 3, 1, false}, {Kind::Mixed, 20, 13, 0, 10, 2, 1, 0, true},
        {Kind::Mixed, 40, 40, 0, 6, 1, 0, 5, false},
    };
    uint32_t seed = 11;
    int perComponentFiles = 0, interleavedFiles = 0;
    for (const AutoCase &shape : shapes) {
        for (const std::vector<Kind> &kinds : mixes) {
            AutoCase c = shape;
            c.components = static_cast<int32_t>(kinds.size());
            c.kind = kinds[0];
            SCOPED_TRACE(describe(c) + " second kind " + nameOf(kinds[1]));
            const SourceImage image = componentsOfKinds(kinds, c, seed);
            seed += 10;

            size_t interleaved = SIZE_MAX;
            int32_t interleavedPredictor = 0;
            for (int32_t p = 1; p <= 7; ++p) {
                ZirConvLosslessEncodeOptions options = optionsFor(c, p);
                Encoded encoded = encodeToMemory(image, &options);
                ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
                if (encoded.file.size() < interleaved) {
                    interleaved = encoded.file.size();
                    interleavedPredictor = p;
                }
            }
            size_t perComponent = 0;
            std::vector<int32_t> componentPredictors;
            for (int32_t k = 0; k < c.components; ++k) {
                const SourceImage alone = componentOf(image, k);
                size_t smallest = SIZE_MAX;
                int32_t chosen = 0;
                for (int32_t p = 1; p <= 7; ++p) {
                    ZirConvLosslessEncodeOptions options = optionsFor(c, p);
                    Encoded encoded = encodeToMemory(alone, &options);
                    ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
                    if (encoded.file.size() < smallest) {
                        smallest = encoded.file.size();
                        chosen = p;
                    }
                }
                perComponent += smallest;
                componentPredictors.push_back(chosen);
            }
            perComponent -= static_cast<size_t>(c.components - 1) * (14 + (c.restartRows ? 6 : 0));

            ZirConvLosslessEncodeOptions options = optionsFor(c, ZIRCONV_PREDICTOR_AUTO);
            options.scanPerComponent = 1;
            Encoded automatic = encodeToMemory(image, &options);
            ASSERT_EQ(automatic.status, ZIRCONV_OK) << automatic.message;
            if (perComponent < interleaved) {
                ++perComponentFiles;
                EXPECT_EQ(automatic.file.size(), perComponent);
                EXPECT_EQ(options.chosenScans, c.components);
                for (int32_t k = 0; k < c.components; ++k) {
                    EXPECT_EQ(options.chosenComponentPredictors[k], componentPredictors[k])
                        << "component " << k;
                }
                EXPECT_EQ(options.chosenPredictor, componentPredictors[0]);
            } else {
                ++interleavedFiles;
                EXPECT_EQ(automatic.file.size(), interleaved);
                EXPECT_EQ(options.chosenScans, 1);
                EXPECT_EQ(options.chosenPredictor, interleavedPredictor);
                for (int32_t k = 0; k < c.components; ++k) {
                    EXPECT_EQ(options.chosenComponentPredictors[k], interleavedPredictor);
                }
            }
            for (int32_t k = c.components; k < 4; ++k) {
                EXPECT_EQ(options.chosenComponentPredictors[k], 0);
            }

            // The same file through a stream, which is sized before it is written.
            zirconv_test::MemoryStream stream;
            ASSERT_EQ(
                ZirConv_LosslessJPEG_Encode_ToStream(
                    &stream, image.bytes.data(), image.bytesPerSample, image.width, image.height,
                    image.components, image.precision, image.stride, &options, nullptr),
                ZIRCONV_OK);
            EXPECT_TRUE(stream.data == automatic.file);

            EXPECT_EQ(compareWithImport(automatic.file, image, c.pointTransform), "");
            if (!reference) continue;
            std::string failure;
            std::vector<uint16_t> decoded = referenceDecode(automatic.file, failure);
            ASSERT_EQ(failure, "");
            EXPECT_EQ(firstDifference(expectedSamples(image, c.pointTransform), decoded, image),
                      "");
        }
    }
    // The table has files of both layouts.
    EXPECT_GT(perComponentFiles, 5);
    EXPECT_GT(interleavedFiles, 5);
}

std::vector<int32_t> *reportedPercentages = nullptr;
void recordPercentage(int32_t percent) {
    reportedPercentages->push_back(percent);
}

// Progress stays increasing and ends at 100 however often the file is coded,
// in either layout.
TEST(LosslessExportAutoPredictor, ProgressIncreasesToOneHundred) {
    for (const AutoCase &c : allCases()) {
        SCOPED_TRACE(describe(c));
        const SourceImage image = imageOf(c, 5);
        std::vector<int32_t> percentages;
        reportedPercentages = &percentages;
        ZirConvLosslessEncodeOptions options = optionsFor(c, ZIRCONV_PREDICTOR_AUTO);
        options.progress = recordPercentage;
        options.scanPerComponent = 1;
        zirconv_test::MemoryStream stream;
        ASSERT_EQ(ZirConv_LosslessJPEG_Encode_ToStream(
                      &stream, image.bytes.data(), image.bytesPerSample, image.width, image.height,
                      image.components, image.precision, image.stride, &options, nullptr),
                  ZIRCONV_OK);
        ASSERT_FALSE(percentages.empty());
        EXPECT_EQ(percentages.front(), 0);
        EXPECT_EQ(percentages.back(), 100);
        for (size_t i = 1; i < percentages.size(); ++i) {
            ASSERT_LT(percentages[i - 1], percentages[i]);
        }
    }
    reportedPercentages = nullptr;
}

}  // namespace
}  // namespace lossless_export_test
