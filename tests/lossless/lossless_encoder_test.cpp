// Checks of the test encoder itself, independent of any decoder: Huffman
// table construction, the marker structure of its streams, byte stuffing,
// restart markers and a few streams worked out bit by bit.
#include "support/lossless_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "support/lossless_huffman.h"

namespace zirconv_test {
namespace {

// --- A minimal reader of the marker structure --------------------------------

struct Segment {
    int marker = 0;
    std::vector<uint8_t> payload;  // after the length field; empty for SOI, EOI, RSTn
    std::vector<uint8_t> data;     // for SOS and RSTn: the entropy-coded bytes after it
};

// Splits a stream into its segments; throws when the layout is broken.
std::vector<Segment> parseSegments(const std::vector<uint8_t> &bytes) {
    std::vector<Segment> segments;
    size_t i = 0;
    auto need = [&](size_t n) {
        if (i + n > bytes.size()) throw std::runtime_error("stream ends inside a segment");
    };
    while (i < bytes.size()) {
        need(2);
        if (bytes[i] != 0xFF) throw std::runtime_error("expected a marker");
        Segment s;
        s.marker = bytes[i + 1];
        i += 2;
        bool standalone =
            s.marker == 0xD8 || s.marker == 0xD9 || (s.marker >= 0xD0 && s.marker <= 0xD7);
        if (!standalone) {
            need(2);
            size_t length = static_cast<size_t>(bytes[i] << 8 | bytes[i + 1]);
            if (length < 2) throw std::runtime_error("segment length below 2");
            need(length);
            s.payload.assign(bytes.begin() + i + 2, bytes.begin() + i + length);
            i += length;
        }
        if (s.marker == 0xDA || (s.marker >= 0xD0 && s.marker <= 0xD7)) {
            // Entropy-coded data runs to the next marker that is not a stuffed 0xFF 0x00.
            while (i < bytes.size() &&
                   !(bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] != 0)) {
                s.data.push_back(bytes[i]);
                i += bytes[i] == 0xFF ? 2 : 1;
            }
        }
        segments.push_back(std::move(s));
    }
    return segments;
}

std::vector<int> markersOf(const std::vector<Segment> &segments) {
    std::vector<int> markers;
    for (const Segment &s : segments) markers.push_back(s.marker);
    return markers;
}

// Entropy-coded bytes as they appear in the stream (stuffing included).
std::vector<uint8_t> rawScanData(const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> raw;
    size_t sos = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
            sos = i;
            break;
        }
    }
    size_t start = sos + 2 + static_cast<size_t>(bytes[sos + 2] << 8 | bytes[sos + 3]);
    raw.assign(bytes.begin() + start, bytes.end() - 2);  // up to EOI
    return raw;
}

LosslessImage grayRow(int precision, std::vector<uint16_t> samples) {
    LosslessImage image = LosslessImage::blank(static_cast<int>(samples.size()), 1, precision, 1);
    image.components[0].samples = std::move(samples);
    return image;
}

LosslessImage randomImage(int width, int height, int precision, int components, int hFirst,
                          uint32_t seed) {
    LosslessImage image = LosslessImage::blank(width, height, precision, components, hFirst);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, image.maxSample());
    for (LosslessPlane &plane : image.components) {
        for (uint16_t &s : plane.samples) s = static_cast<uint16_t>(value(rng));
    }
    return image;
}

// --- Huffman tables -------------------------------------------------------------

TEST(LosslessHuffman, CodeLengthsGiveCanonicalCodes) {
    // Lengths 2, 2, 2, 3 for symbols 0..3: codes 00, 01, 10, 110.
    HuffmanTableSpec table = HuffmanTableSpec::fromCodeLengths({2, 2, 2, 3});
    EXPECT_EQ(table.bits[2], 3);
    EXPECT_EQ(table.bits[3], 1);
    HuffmanCodes codes = huffmanCodesFor(table);
    EXPECT_EQ(codes.code[0], 0b00);
    EXPECT_EQ(codes.code[1], 0b01);
    EXPECT_EQ(codes.code[2], 0b10);
    EXPECT_EQ(codes.code[3], 0b110);
    EXPECT_EQ(codes.length[3], 3);
    EXPECT_EQ(codes.length[4], 0);
}

TEST(LosslessHuffman, LongCodesKeepTheirOrder) {
    // Every category 9 to 16 bits long: all codes take the slow path of a decoder.
    std::vector<int> lengths;
    for (int s = 0; s < kLosslessCategoryCount; ++s) lengths.push_back(9 + s % 8);
    HuffmanCodes codes = huffmanCodesFor(HuffmanTableSpec::fromCodeLengths(lengths));
    EXPECT_EQ(codes.length[0], 9);
    EXPECT_EQ(codes.code[0], 0);
    EXPECT_EQ(codes.code[8], 1);  // the second 9-bit code
    EXPECT_EQ(codes.length[7], 16);
}

TEST(LosslessHuffman, OverfullCountsAreRefused) {
    EXPECT_THROW(HuffmanTableSpec::fromCodeLengths({1, 1, 1}), std::invalid_argument);
    HuffmanTableSpec table;
    table.bits[2] = 5;
    table.huffval = {0, 1, 2, 3, 4};
    EXPECT_THROW(table.validate(), std::invalid_argument);
}

// Sum over codes of 2^-length, scaled by 2^16.
uint32_t kraftSum(const HuffmanTableSpec &table) {
    uint32_t sum = 0;
    for (int length = 1; length <= 16; ++length) sum += table.bits[length] << (16 - length);
    return sum;
}

TEST(LosslessHuffman, OptimalTableMatchesHuffmansLengths) {
    std::array<uint64_t, 256> freq{};
    freq[0] = 8;
    freq[1] = 4;
    freq[2] = 2;
    freq[3] = 1;
    HuffmanTableSpec table = optimalHuffmanTable(freq);
    // With the reserved code point: lengths 1, 2, 3, 4 and the free 1111.
    EXPECT_EQ(table.bits[1], 1);
    EXPECT_EQ(table.bits[2], 1);
    EXPECT_EQ(table.bits[3], 1);
    EXPECT_EQ(table.bits[4], 1);
    EXPECT_EQ(table.huffval, (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(kraftSum(table), 65536u - 4096u);
}

TEST(LosslessHuffman, OneSymbolGetsAOneBitCode) {
    std::array<uint64_t, 256> freq{};
    freq[5] = 1000;
    HuffmanTableSpec table = optimalHuffmanTable(freq);
    EXPECT_EQ(table.bits[1], 1);
    EXPECT_EQ(table.huffval, (std::vector<uint8_t>{5}));
}

TEST(LosslessHuffman, SkewedFrequenciesAreLimitedTo16Bits) {
    // Fibonacci frequencies make an unlimited Huffman tree as deep as the
    // symbol count, here far beyond 16 levels.
    std::array<uint64_t, 256> freq{};
    uint64_t a = 1, b = 1;
    for (int s = 0; s < 40; ++s) {
        freq[s] = a;
        uint64_t next = a + b;
        a = b;
        b = next;
    }
    HuffmanTableSpec table = optimalHuffmanTable(freq);
    EXPECT_EQ(table.huffval.size(), 40u);
    EXPECT_LT(kraftSum(table), 65536u);  // the all-ones code stays free
    EXPECT_EQ(kraftSum(table), 65535u);  // and nothing else is wasted
    HuffmanCodes codes = huffmanCodesFor(table);
    EXPECT_GT(table.bits[16], 0);
    for (int s = 0; s < 40; ++s) EXPECT_GT(codes.length[s], 0) << s;
}

// --- Stream structure -------------------------------------------------------------

TEST(LosslessEncoder, HeadersCarryTheImageAndScanParameters) {
    LosslessImage image = randomImage(7, 5, 12, 3, 1, 1);
    image.components[1].id = 9;
    EncodeOptions options;
    options.psv = 6;
    options.pointTransform = 2;
    std::vector<Segment> segs = parseSegments(encodeLossless(image, options));
    EXPECT_EQ(markersOf(segs), (std::vector<int>{0xD8, 0xC3, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));

    const std::vector<uint8_t> &sof = segs[1].payload;
    EXPECT_EQ(sof, (std::vector<uint8_t>{12, 0, 5, 0, 7, 3, 1, 0x11, 0, 9, 0x11, 0, 3, 0x11, 0}));
    for (int t = 0; t < 3; ++t) {
        const std::vector<uint8_t> &dht = segs[2 + t].payload;
        EXPECT_EQ(dht[0], t);  // class 0, id t
        int count = std::accumulate(dht.begin() + 1, dht.begin() + 17, 0);
        EXPECT_EQ(dht.size(), 17u + count);
    }
    EXPECT_EQ(segs[5].payload, (std::vector<uint8_t>{3, 1, 0x00, 9, 0x10, 3, 0x20, 6, 0, 2}));
}

TEST(LosslessEncoder, SharedTableAndChosenSofMarker) {
    EncodeOptions options;
    options.shareOptimisedTable = true;
    options.sofMarker = 0xC1;
    std::vector<Segment> segs =
        parseSegments(encodeLossless(randomImage(4, 4, 8, 2, 1, 2), options));
    EXPECT_EQ(markersOf(segs), (std::vector<int>{0xD8, 0xC1, 0xC4, 0xDA, 0xD9}));
    EXPECT_EQ(segs[3].payload[2], 0x00);
    EXPECT_EQ(segs[3].payload[4], 0x00);
}

TEST(LosslessEncoder, OneScanPerComponentWritesEachScanWithItsDri) {
    LosslessImage image = randomImage(5, 4, 8, 3, 2, 3);  // widths 5, 3, 3
    EncodeOptions options;
    options.layout = ScanLayout::OneScanPerComponent;
    options.restartRows = 2;
    std::vector<Segment> segs = parseSegments(encodeLossless(image, options));
    EXPECT_EQ(markersOf(segs), (std::vector<int>{0xD8, 0xC3, 0xC4, 0xC4, 0xC4, 0xDD, 0xDA, 0xD0,
                                                 0xDD, 0xDA, 0xD0, 0xDD, 0xDA, 0xD0, 0xD9}));
    EXPECT_EQ(segs[5].payload, (std::vector<uint8_t>{0, 10}));  // 2 lines of 5 samples
    EXPECT_EQ(segs[8].payload, (std::vector<uint8_t>{0, 6}));   // 2 lines of 3
    EXPECT_EQ(segs[6].payload[0], 1);                           // one component per scan
    EXPECT_EQ(segs[9].payload[1], 2);
    EXPECT_EQ(segs[9].payload[2], 0x10);
}

TEST(LosslessEncoder, RestartMarkersCountModulo8AtLineBoundaries) {
    LosslessImage image = randomImage(3, 11, 8, 1, 1, 4);
    EncodeOptions options;
    options.restartRows = 1;
    std::vector<Segment> segs = parseSegments(encodeLossless(image, options));
    std::vector<int> expected{0xD8, 0xC3, 0xC4, 0xDD, 0xDA};
    for (int i = 0; i < 10; ++i) expected.push_back(0xD0 + i % 8);
    expected.push_back(0xD9);
    EXPECT_EQ(markersOf(segs), expected);
    EXPECT_EQ(segs[3].payload, (std::vector<uint8_t>{0, 3}));
}

TEST(LosslessEncoder, FourTwoTwoRestartIntervalCountsPairs) {
    LosslessImage image = randomImage(7, 6, 8, 3, 2, 5);
    EncodeOptions options;
    options.restartRows = 3;
    std::vector<Segment> segs = parseSegments(encodeLossless(image, options));
    EXPECT_EQ(markersOf(segs),
              (std::vector<int>{0xD8, 0xC3, 0xC4, 0xC4, 0xC4, 0xDD, 0xDA, 0xD0, 0xD9}));
    EXPECT_EQ(segs[5].payload, (std::vector<uint8_t>{0, 12}));  // 3 lines of 4 MCUs
    EXPECT_EQ(mcusPerLine(image, ScanLayout::Interleaved), 4);
    EXPECT_EQ(mcusPerLine(image, ScanLayout::OneScanPerComponent), 7);
}

TEST(LosslessEncoder, WrittenRestartIntervalOverridesDri) {
    EncodeOptions options;
    options.restartRows = 2;
    options.writtenRestartInterval = 250;
    std::vector<Segment> segs =
        parseSegments(encodeLossless(randomImage(100, 5, 8, 1, 1, 6), options));
    EXPECT_EQ(segs[3].marker, 0xDD);
    EXPECT_EQ(segs[3].payload, (std::vector<uint8_t>{0, 250}));
    EXPECT_EQ(markersOf(segs).size(), 8u);  // SOI SOF DHT DRI SOS RST0 RST1 EOI
}

TEST(LosslessEncoder, EveryFFDataByteIsStuffed) {
    // 16-bit noise gives long runs of one bits in the extra bits.
    std::vector<uint8_t> stream = encodeLossless(randomImage(40, 30, 16, 1, 1, 7), EncodeOptions{});
    std::vector<uint8_t> raw = rawScanData(stream);
    int ffCount = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != 0xFF) continue;
        ++ffCount;
        ASSERT_LT(i + 1, raw.size());
        EXPECT_EQ(raw[i + 1], 0x00) << "at " << i;
        ++i;
    }
    EXPECT_GT(ffCount, 0);
}

// --- Streams worked out by hand -----------------------------------------------------

TEST(LosslessEncoder, TwoSamplesWithOneCodeTable) {
    // Only category 8 occurs; its code is the single bit 0. Sample 0 differs
    // from the lead prediction 128 by -128 (bits 0 01111111), sample 255 from
    // its left neighbour by 255 (bits 0 11111111); one bits pad the last byte,
    // which is 0xFF and is stuffed.
    EncodeOptions options;
    std::vector<int> lengths(9, 0);
    lengths[8] = 1;
    options.tables = {HuffmanTableSpec::fromCodeLengths(lengths)};
    std::vector<uint8_t> raw = rawScanData(encodeLossless(grayRow(8, {0, 255}), options));
    EXPECT_EQ(raw, (std::vector<uint8_t>{0x3F, 0xBF, 0xFF, 0x00}));
}

TEST(LosslessEncoder, Category16CarriesNoExtraBits) {
    // 16-bit: 0 after the lead prediction 32768 and 32768 after 0 both
    // differ by 32768 modulo 2^16, coded as category 16 alone.
    EncodeOptions options;
    std::vector<int> lengths(17, 0);
    lengths[16] = 1;
    options.tables = {HuffmanTableSpec::fromCodeLengths(lengths)};
    std::vector<uint8_t> raw = rawScanData(encodeLossless(grayRow(16, {0, 32768}), options));
    EXPECT_EQ(raw, (std::vector<uint8_t>{0x3F}));
}

TEST(LosslessEncoder, NegativeDifferencesUseOnesComplementBits) {
    // Point transform 1 at 4 bits: samples 2 and 15 reduce to 1 and 7; the
    // lead prediction is 2^(4-1-1) = 4. Differences -3 (category 2, bits 00)
    // and +6 (category 3, bits 110). Codes: category 2 -> 0, category 3 -> 10.
    EncodeOptions options;
    options.pointTransform = 1;
    options.tables = {HuffmanTableSpec::fromCodeLengths({0, 0, 1, 2})};
    std::vector<uint8_t> raw = rawScanData(encodeLossless(grayRow(4, {2, 15}), options));
    // 0 00 | 10 110 fills one byte exactly: 0001 0110.
    EXPECT_EQ(raw, (std::vector<uint8_t>{0x16}));
}

TEST(LosslessEncoder, OddWidthInterleavedPairsRepeatTheLastColumn) {
    // A 4:2:2 image 5 wide codes exactly like one 6 wide whose sixth luma
    // column repeats the fifth: same MCUs, same chroma planes.
    LosslessImage odd = randomImage(5, 4, 8, 3, 2, 8);
    LosslessImage even = LosslessImage::blank(6, 4, 8, 3, 2);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            even.components[0].at(x, y) = odd.components[0].at(std::min(x, 4), y);
        for (int c = 1; c < 3; ++c) {
            for (int x = 0; x < 3; ++x) even.components[c].at(x, y) = odd.components[c].at(x, y);
        }
    }
    for (int psv : {1, 4, 7}) {
        EncodeOptions options;
        options.psv = psv;
        options.restartRows = 2;
        EXPECT_EQ(rawScanData(encodeLossless(odd, options)),
                  rawScanData(encodeLossless(even, options)))
            << "psv " << psv;
    }
}

TEST(LosslessEncoder, OneComponentScanOfATwoSampleComponentIsNotPadded) {
    LosslessImage image = randomImage(5, 3, 8, 1, 2, 9);
    LosslessImage plain = image;
    plain.components[0].h = 1;
    EXPECT_EQ(rawScanData(encodeLossless(image, EncodeOptions{})),
              rawScanData(encodeLossless(plain, EncodeOptions{})));
}

// --- What the encoder refuses -------------------------------------------------------

TEST(LosslessEncoder, RefusesWhatItCannotWrite) {
    LosslessImage gray = randomImage(4, 3, 8, 1, 1, 10);
    EncodeOptions undefinedPredictor;
    undefinedPredictor.psv = 8;
    EXPECT_THROW(encodeLossless(gray, undefinedPredictor), std::invalid_argument);
    undefinedPredictor.restartRows = 1;  // every line is a lead line: no predictor needed
    EXPECT_NO_THROW(encodeLossless(gray, undefinedPredictor));

    LosslessImage tooBright = gray;
    tooBright.components[0].at(1, 1) = 256;
    EXPECT_THROW(encodeLossless(tooBright, EncodeOptions{}), std::invalid_argument);

    EncodeOptions missingCategory;
    missingCategory.tables = {HuffmanTableSpec::fromCodeLengths({1})};
    EXPECT_THROW(encodeLossless(gray, missingCategory), std::invalid_argument);

    EXPECT_THROW(encodeLossless(randomImage(2, 2, 8, 5, 1, 11), EncodeOptions{}),
                 std::invalid_argument);
    EncodeOptions perComponent;
    perComponent.layout = ScanLayout::OneScanPerComponent;
    EXPECT_NO_THROW(encodeLossless(randomImage(2, 2, 8, 5, 1, 11), perComponent));

    LosslessImage wrongPlane = LosslessImage::blank(5, 2, 8, 3, 2);
    wrongPlane.components[1].width = 5;
    wrongPlane.components[1].samples.resize(10);
    EXPECT_THROW(encodeLossless(wrongPlane, EncodeOptions{}), std::invalid_argument);

    EncodeOptions longInterval;
    longInterval.restartRows = 20000;
    EXPECT_THROW(encodeLossless(gray, longInterval), std::invalid_argument);
}

}  // namespace
}  // namespace zirconv_test
