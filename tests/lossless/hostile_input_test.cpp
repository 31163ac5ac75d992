// Inputs of the kinds that have hurt lossless decoders elsewhere: each must
// end in 0 or 1, never hang, and never write outside the rows of a buffer
// sized from the frame header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jpeg_builder.h"
#include "lossless_test_helpers.h"
#include "support/lossless_encoder.h"
#include "support/memory_stream.h"

using namespace lossless_test;

namespace {

constexpr int kEither = -1;  // 0 and 1 are both acceptable results

struct HostileCase {
    std::string name;
    Bytes stream;
    int32_t rowBytes;
    int32_t rows;
    int expectedResult;        // 0, 1 or kEither
    const char *expectedText;  // errorHook's text, or null when any will do
};

Bytes grayScan(int width, int height, std::initializer_list<int32_t> differences,
               std::initializer_list<uint8_t> trailer = {0xFF, 0xD9}) {
    BitWriter bits;
    for (int32_t d : differences) bits.difference(d);
    JpegBuilder b = grayHeader(width, height);
    b.raw(bits.finish()).raw(trailer);
    return b.bytes();
}

Bytes withSampling(int sampling) {
    JpegBuilder b;
    b.soi().sof3(8, 2, 4, {{1, sampling}, {2, 0x11}}).dht(0, testTableCounts(), testTableSymbols());
    b.sos({{1, 0}, {2, 0}}, 1, 0).raw(Bytes(16, 0x00)).eoi();
    return b.bytes();
}

Bytes encoded(int width, int height, int components, int hFirst, int restartRows) {
    auto image = zirconv_test::LosslessImage::blank(width, height, 8, components, hFirst);
    for (auto &plane : image.components)
        for (size_t i = 0; i < plane.samples.size(); ++i)
            plane.samples[i] = static_cast<uint16_t>((i * 53 + 7) & 0xFF);
    zirconv_test::EncodeOptions options;
    options.restartRows = restartRows;
    return zirconv_test::encodeLossless(image, options);
}

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;
    auto add = [&](std::string name, Bytes stream, int32_t rowBytes, int32_t rows, int result,
                   const char *text) {
        cases.push_back({std::move(name), std::move(stream), rowBytes, rows, result, text});
    };

    // Huffman tables: three 1-bit codes cannot exist; symbol 17 is no category.
    {
        JpegBuilder b;
        b.soi().sof3(8, 2, 2).dht(0, {3}, {0, 1, 2}).sos({{1, 0}}, 1, 0).raw(Bytes(4, 0)).eoi();
        add("over-full code space", b.bytes(), 2, 2, 0, "Bogus Huffman table definition");
        Bytes symbols = testTableSymbols();
        symbols.back() = 17;  // code 11110
        JpegBuilder c;
        c.soi().sof3(8, 2, 2).dht(0, testTableCounts(), symbols).sos({{1, 0}}, 1, 0);
        BitWriter bits;
        bits.bits(0x1E, 5);
        c.raw(bits.finish()).eoi();
        add("symbol above 16", c.bytes(), 2, 2, 0, "Corrupt JPEG data: bad Huffman code");
    }

    // Frame sizes at both ends of the field.
    add("width 0", grayScan(0, 4, {}), 1, 4, 0, "Empty JPEG image (DNL not supported)");
    add("height 0", grayScan(4, 0, {}), 4, 1, 0, "Empty JPEG image (DNL not supported)");
    add("width 65535, little data", grayScan(65535, 1, {5, -3, 7}), 65535, 1, kEither, nullptr);
    add("height 65535, little data", grayScan(1, 65535, {5, -3, 7}), 1, 65535, kEither, nullptr);

    // Sampling factors the row layout has no place for.
    add("H 0", withSampling(0x01), 4, 2, 0, nullptr);
    add("H 15", withSampling(0xF1), 4, 2, 0, nullptr);
    add("V 0", withSampling(0x10), 4, 2, 0, nullptr);
    add("V 15", withSampling(0x1F), 4, 2, 0, nullptr);

    // An odd width in two-sample mode, cut short in its data.
    {
        Bytes full = encoded(7, 5, 3, 2, 0);
        add("odd width with H 2, whole", full, 21, 5, 1, nullptr);
        full.resize(full.size() - full.size() / 3);
        add("odd width with H 2, cut", full, 21, 5, kEither, nullptr);
    }

    // One frame component named by all four scan positions.
    {
        JpegBuilder b;
        b.soi().sof3(8, 3, 3).dht(0, testTableCounts(), testTableSymbols());
        b.sos({{1, 0}, {1, 0}, {1, 0}, {1, 0}}, 1, 0).raw(Bytes(40, 0x11)).eoi();
        add("Ns 4 with Nf 1", b.bytes(), 3, 3, kEither, nullptr);
    }

    // A restart interval shorter than a row: no marker is expected, so the
    // ones in the data stop the bits.
    {
        Bytes stream = encoded(9, 6, 1, 1, 1);
        // Rewrite the DRI (Ri = 9 MCUs) to 3 MCUs.
        for (size_t i = 0; i + 5 < stream.size(); ++i) {
            if (stream[i] == 0xFF && stream[i + 1] == 0xDD) {
                stream[i + 5] = 3;
                break;
            }
        }
        add("restart interval shorter than a row", stream, 9, 6, kEither, nullptr);
    }

    // Markers inside the entropy-coded data.
    add("SOI inside the data", grayScan(8, 4, {1, 2, 3}, {0xFF, 0xD8, 0x12, 0x34, 0xFF, 0xD9}), 8,
        4, kEither, nullptr);
    add("DHT inside the data", grayScan(8, 4, {1, 2, 3}, {0xFF, 0xC4, 0x00, 0x02, 0xFF, 0xD9}), 8,
        4, kEither, nullptr);

    // Endless fill bytes, in the headers and in the data.
    {
        Bytes headers{0xFF, 0xD8};
        headers.insert(headers.end(), 1 << 20, 0xFF);
        add("fill bytes instead of headers", headers, 4, 4, 0, "Premature end of JPEG file");
        JpegBuilder b = grayHeader(16, 16);
        b.raw(Bytes(1 << 20, 0xFF));
        add("fill bytes instead of data", b.bytes(), 16, 16, kEither, nullptr);
    }
    return cases;
}

void checkCase(const HostileCase &c) {
    GuardedBuffer buffer(c.rowBytes, c.rows);
    auto outcome = decodeBytes(c.stream, buffer);
    if (c.expectedResult != kEither) {
        EXPECT_EQ(outcome.result, c.expectedResult);
    }
    EXPECT_TRUE(outcome.result == 0 || outcome.result == 1);
    if (c.expectedText != nullptr) {
        EXPECT_EQ(outcome.failureText, c.expectedText);
    }
    EXPECT_EQ(buffer.firstWriteOutsideRows(), -1);
}

TEST(LosslessHostileInput, EndsCleanlyAndWritesOnlyTheRows) {
    for (const HostileCase &c : hostileCases()) {
        SCOPED_TRACE(c.name);
        checkCase(c);
    }
}

TEST(LosslessHostileInput, EveryPrefixOfAValidFileEndsCleanly) {
    struct Source {
        const char *name;
        Bytes stream;
        int32_t rowBytes, rows;
    };
    const Source sources[] = {
        {"gray with restarts", encoded(5, 4, 1, 1, 1), 5, 4},
        {"colour 4:2:2, odd width", encoded(5, 3, 3, 2, 1), 15, 3},
    };
    for (const Source &source : sources) {
        for (size_t keep = 0; keep < source.stream.size(); ++keep) {
            SCOPED_TRACE(std::string(source.name) + ", first " + std::to_string(keep) + " bytes");
            Bytes prefix(source.stream.begin(), source.stream.begin() + static_cast<long>(keep));
            checkCase({"", prefix, source.rowBytes, source.rows, kEither, nullptr});
        }
        // The whole file must still decode: the loop above checks no trivial case.
        GuardedBuffer buffer(source.rowBytes, source.rows);
        EXPECT_EQ(decodeBytes(source.stream, buffer).result, 1) << source.name;
    }
}

}  // namespace

namespace {

// A truncated image whose table holds a code of one bits only decodes on
// from the one bits that stand for the missing data. The stream has said
// it has ended: asking it again for every few samples made such a file take
// minutes through a file descriptor.
TEST(LosslessHostileInput, DataEndingInTheScanIsNotAskedForAgain) {
    const int width = 512, height = 512;
    auto image = zirconv_test::LosslessImage::blank(width, height, 8, 1, 1);
    zirconv_test::EncodeOptions options;
    std::vector<int> codeLengths{1, 2, 3, 4, 5, 6, 7, 8, 8};  // 11111111 codes category 8
    options.tables = {zirconv_test::HuffmanTableSpec::fromCodeLengths(codeLengths)};
    Bytes stream = zirconv_test::encodeLossless(image, options);
    stream.resize(200);

    GuardedBuffer buffer(width, height);
    zirconv_test::MemoryStream source(stream);
    auto outcome =
        zirconv::lossless::decodeLosslessJpeg(&source, buffer.pixels(), buffer.stride, nullptr);
    EXPECT_EQ(outcome.result, 1) << outcome.failureText;
    EXPECT_EQ(outcome.rowsWritten, height);
    EXPECT_LE(source.readCalls, 4);
    EXPECT_EQ(buffer.firstWriteOutsideRows(), -1);
}

}  // namespace
