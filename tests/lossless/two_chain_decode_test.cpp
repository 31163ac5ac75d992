// The two-chain decode of one-component scans (from memory and from a host's
// stream) against the one-chain decode, on
// images large enough for it to run and of an entropy the two-sample look-up
// leaves alone: the same status, text and samples, for intact data of every
// precision and predictor and for data damaged in the middle or cut short.
// Then the same with threads, which split the data into bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/lossless_encoder.h"
#include "support/memory_stream.h"
#include "support/one_chain_decode.h"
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

// Several components (the first `hFirst` times as wide as the others), each
// shaded with noise of its own spread, so that a table per component
// differs from the others.
LosslessImage imageOfSeveralComponents(int width, int height, int precision, int components,
                                       int hFirst, double spread, int seed) {
    LosslessImage image = LosslessImage::blank(width, height, precision, components, hFirst);
    for (size_t k = 0; k < image.components.size(); ++k) {
        image.components[k].samples =
            noisyImage(image.planeWidth(k), height, precision, spread * (1 + 0.3 * k),
                       static_cast<uint32_t>(seed * 8 + static_cast<int>(k)))
                .components[0]
                .samples;
    }
    return image;
}

// Progress values, and whether each came on the thread of the call.
std::vector<int32_t> *progressSeen = nullptr;
std::thread::id progressThread;
void recordProgress(int32_t percent) {
    progressSeen->push_back(std::this_thread::get_id() == progressThread ? percent : -1);
}

struct Outcome {
    ZirConvStatus status;
    std::string text;
    std::vector<uint16_t> samples;
};

// The one-chain decode (from a host's stream, through the decoder's own
// call, told to take one chain), and the two-chain decode from a host's
// stream or from memory, with `threads` (0: through the call without
// options).
enum class Input { OneChain, Stream, Memory };

// The one-chain decode from a host's stream.
ZirConvStatus decodeInOneChain(ByteStream &stream, void *buffer, size_t bufferSize, int32_t stride,
                               ProgressCallback progress, ZirConvMessage *message) {
    return zirconv_test::decodeInOneChain(zirconv::InputArgument(&stream), buffer, bufferSize,
                                          stride, progress, message);
}

// A host's stream that gives at most `most` bytes a read, the bytes before
// `failFrom` and then fails every read.
class TrickleStream : public zirconv_test::MemoryStream {
public:
    TrickleStream(Bytes bytes, uint32_t most, int64_t failFrom)
        : MemoryStream(std::move(bytes)), most_(most), failFrom_(failFrom) {}
    int32_t Read(void *buffer, uint32_t count) override {
        if (pos >= failFrom_) return -1;
        const int64_t beforeFailing = failFrom_ - pos;
        return MemoryStream::Read(
            buffer, static_cast<uint32_t>(std::min<int64_t>({count, most_, beforeFailing})));
    }

private:
    uint32_t most_;
    int64_t failFrom_;
};

Outcome decode(const Bytes &jpeg, int width, int height, Input input, int threads = 0,
               std::vector<int32_t> *progress = nullptr) {
    Outcome outcome;
    outcome.samples.assign(static_cast<size_t>(width) * height, kUntouched);
    ZirConvMessage message{};
    message.size = sizeof message;
    const size_t bytes = outcome.samples.size() * 2;
    ZirConvLosslessDecodeOptions options{};
    options.size = sizeof options;
    options.threads = threads;
    if (progress != nullptr) {
        progressSeen = progress;
        progressThread = std::this_thread::get_id();
    }
    ProgressCallback callback = progress != nullptr ? recordProgress : nullptr;
    if (input == Input::OneChain) {
        zirconv_test::MemoryStream stream(jpeg);
        outcome.status =
            decodeInOneChain(stream, outcome.samples.data(), bytes, width * 2, callback, &message);
    } else if (input == Input::Stream) {
        zirconv_test::MemoryStream stream(jpeg);
        outcome.status = ZirConv_LosslessJPEG_Decode16_FromStream(
            &stream, outcome.samples.data(), bytes, width * 2, callback, &message);
    } else if (threads == 0) {
        outcome.status = ZirConv_LosslessJPEG_Decode16_FromMemory(
            jpeg.data(), jpeg.size(), outcome.samples.data(), bytes, width * 2, callback, &message);
    } else {
        outcome.status = ZirConv_LosslessJPEG_Decode16WithOptions_FromMemory(
            jpeg.data(), jpeg.size(), outcome.samples.data(), bytes, width * 2, &options, callback,
            &message);
    }
    progressSeen = nullptr;
    outcome.text = message.text;
    return outcome;
}

void expectSame(const Outcome &got, const Outcome &expected, const std::string &name) {
    EXPECT_EQ(got.status, expected.status) << name << ": " << got.text;
    EXPECT_EQ(got.text, expected.text) << name;
    EXPECT_TRUE(got.samples == expected.samples) << name;
}

void expectSameDecode(const Bytes &jpeg, int width, int height, const std::string &name) {
    const Outcome oneChain = decode(jpeg, width, height, Input::OneChain);
    expectSame(decode(jpeg, width, height, Input::Memory), oneChain, name + ", from memory");
    expectSame(decode(jpeg, width, height, Input::Stream), oneChain, name + ", from a stream");
}

// The legacy import (bytes, `bytesPerPixel` of them) against the one-chain
// decode's bytes: the same result and rows.
void expectSameLegacyImport(const Bytes &jpeg, int width, int height, int bytesPerPixel,
                            const std::string &name) {
    const int stride = width * bytesPerPixel;
    std::vector<uint8_t> got(size_t{static_cast<size_t>(stride)} * height, 0x5A), expected(got);
    zirconv_test::MemoryStream stream(jpeg), again(jpeg);
    const int32_t result =
        ZirConv_LosslessJPEG_Import_FromStream(&stream, got.data(), width, height, stride, nullptr);
    const ZirConvStatus status =
        decodeInOneChain(again, expected.data(), 0, stride, nullptr, nullptr);
    EXPECT_EQ(result, status == ZIRCONV_OK ? 1 : 0) << name << ", legacy";
    EXPECT_TRUE(got == expected) << name << ", legacy";
}

// Where the scan's coded data starts: after the SOS segment.
size_t scanDataStart(const Bytes &jpeg) {
    for (size_t i = 0; i + 3 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    }
    ADD_FAILURE() << "no scan";
    return 0;
}

// Damage of one of four kinds at byte `at` of the data (before its last two
// bytes): a byte changed, a run of long codes, a marker in the middle, the
// data cut short there. Returns the kind's name.
std::string damageAt(Bytes &jpeg, size_t at, int kind, std::mt19937 &rng) {
    switch (kind) {
        case 0:
            jpeg[at] = static_cast<uint8_t>(rng());
            return "byte changed";
        case 1:
            std::fill(jpeg.begin() + static_cast<long>(at),
                      jpeg.begin() + static_cast<long>(std::min(at + 6, jpeg.size() - 2)), 0xFE);
            return "run of long codes";
        case 2:
            jpeg[at] = 0xFF;
            jpeg[at + 1] = 0xD3;
            return "marker in the data";
        default:
            jpeg.resize(at);
            return "cut short";
    }
}

// Damage at the last restart marker before `share` of the file: a byte of
// its interval changed, bytes lost or added there, the marker renumbered or
// lost, or the data cut short after it; nothing for "".
void damageNearRestartMarker(Bytes &jpeg, double share, const std::string &damage) {
    size_t marker = 0;
    const size_t before = static_cast<size_t>(share * static_cast<double>(jpeg.size()));
    for (size_t i = scanDataStart(jpeg); i + 1 < before; ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) marker = i;
    }
    ASSERT_GT(marker, 40u) << "no restart marker";
    const auto at = jpeg.begin() + static_cast<long>(marker);
    if (damage == "byte changed") jpeg[marker - 30] ^= 0x5A;
    if (damage == "bytes lost") jpeg.erase(at - 40, at - 20);
    if (damage == "bytes added") jpeg.insert(at - 10, 25, 0x6B);
    if (damage == "marker renumbered") jpeg[marker + 1] = 0xD0 + (jpeg[marker + 1] + 5) % 8;
    if (damage == "marker lost") jpeg[marker + 1] = 0;
    if (damage == "cut short") jpeg.resize(marker + 50);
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

// Scans of several components: interleaved and two-sample rows of 2 to 4
// components, every predictor, odd widths; intact and damaged. With one
// table the codes are one stream to the chains; with a table per component
// (each component of its own spread, so the tables differ) a chain must also
// fall into the right place of its group, up to the five places of a
// two-sample row of four components.
TEST(TwoChainDecode, GivesTheOneChainResultForScansOfSeveralComponents) {
    struct Case {
        int components;
        int hFirst;
        int precision;
        double spread;
        bool oneTable;
    };
    const Case cases[] = {{3, 1, 8, 8, true},      {2, 1, 12, 60, true}, {4, 1, 16, 2000, true},
                          {3, 2, 8, 12, true},     {2, 2, 10, 30, true}, {4, 2, 12, 90, true},
                          {3, 1, 8, 8, false},     {3, 2, 8, 12, false}, {2, 1, 12, 60, false},
                          {4, 1, 16, 2000, false}, {4, 2, 12, 90, false}};
    int trial = 0;
    for (const Case &c : cases) {
        for (int psv = 0; psv <= 7; ++psv) {
            ++trial;
            const int width = 301 + 22 * (trial % 4), height = 150;
            const LosslessImage image = imageOfSeveralComponents(
                width, height, c.precision, c.components, c.hFirst, c.spread, trial);
            EncodeOptions options;
            options.psv = psv;
            options.pointTransform = trial % 3 == 0 ? 1 : 0;
            options.shareOptimisedTable = c.oneTable;
            Bytes jpeg = zirconv_test::encodeLossless(image, options);
            const std::string name = std::to_string(c.components) + " components, h " +
                                     std::to_string(c.hFirst) + ", P" +
                                     std::to_string(c.precision) + ", psv " + std::to_string(psv);
            const int samplesPerRow = width * c.components;
            expectSameDecode(jpeg, samplesPerRow, height, name);
            expectSameLegacyImport(jpeg, width, height, c.components == 3 ? 3 : 1, name);
            if (psv % 3 == 1) {
                std::mt19937 rng(static_cast<uint32_t>(trial));
                const size_t start = scanDataStart(jpeg);
                const size_t at = start + (jpeg.size() - start) * (1 + psv % 4) / 6;
                const std::string damage = damageAt(jpeg, at, trial % 4, rng);
                expectSameDecode(jpeg, samplesPerRow, height, name + ", " + damage);
            }
        }
    }
}

// Interleaved rows of made-up differences, predicted from the left and
// above: a scan coded with predictor 1 and read with 6 or 7 (its header
// changed), whose samples leave their range again and again. The rows taken
// in two chains must meet that as the one-chain decode does (samples kept
// to 16 bits).
TEST(TwoChainDecode, InterleavedRowsOfMadeUpDifferencesGiveTheOneChainResult) {
    const int width = 400, height = 300, components = 3;
    LosslessImage image = LosslessImage::blank(width, height, 8, components);
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> sample(0, 255);
    for (auto &component : image.components) {
        for (uint16_t &value : component.samples) value = static_cast<uint16_t>(sample(rng));
    }
    EncodeOptions options;
    options.psv = 1;
    options.shareOptimisedTable = true;
    const Bytes coded = zirconv_test::encodeLossless(image, options);
    // Ss follows the SOS segment's length, Ns and two bytes per component.
    const size_t psvAt = scanDataStart(coded) - 3;
    ASSERT_EQ(coded[psvAt], 1);
    for (uint8_t psv : {6, 7}) {
        Bytes jpeg = coded;
        jpeg[psvAt] = psv;
        expectSameDecode(jpeg, width * components, height, "psv " + std::to_string(psv));
    }
}

// Codes that all take the same bits, code and extra bits together (a table
// that gives category c a code of 10 - c bits): a chain started at a byte
// that is not a boundary never falls into step, and the scan goes on in one
// chain part-way. Intact, and damaged after that point.
TEST(TwoChainDecode, DataWhoseChainsDoNotMeetGoesOnInOneChain) {
    const int width = 700, height = 600;
    LosslessImage image = LosslessImage::blank(width, height, 8, 1);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> sample(0, 255);
    for (uint16_t &value : image.components[0].samples) value = static_cast<uint16_t>(sample(rng));
    std::vector<int> codeLengths(10);
    for (int c = 0; c <= 9; ++c) codeLengths[static_cast<size_t>(c)] = 10 - c;
    for (int psv : {1, 6}) {
        EncodeOptions options;
        options.psv = psv;
        options.tables = {zirconv_test::HuffmanTableSpec::fromCodeLengths(codeLengths)};
        const Bytes jpeg = zirconv_test::encodeLossless(image, options);
        const std::string name = "psv " + std::to_string(psv);
        expectSameDecode(jpeg, width, height, name);
        for (int kind : {0, 3}) {
            Bytes changed = jpeg;
            const std::string damage = damageAt(changed, jpeg.size() * 9 / 10, kind, rng);
            expectSameDecode(changed, width, height, name + ", " + damage);
        }
    }
}

// Rounds grow with the coded bits a sample of the rounds before; a dense
// stretch after a sparse one (a flat bottom under a noisy top) holds more
// samples than a chain's rows, which are then delivered as they fill. Intact
// and damaged in the flat stretch, in one thread and in two.
TEST(TwoChainDecode, RoundsLongerThanTheirRowsGiveTheOneChainResult) {
    const int width = 2048, height = 2048;
    LosslessImage image = noisyImage(width, height, 8, 40, 17);
    for (int y = height * 3 / 4; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.components[0].at(x, y) = 100;
    }
    EncodeOptions options;
    options.psv = 1;
    const Bytes jpeg = zirconv_test::encodeLossless(image, options);
    const Outcome one = decode(jpeg, width, height, Input::OneChain);
    expectSame(decode(jpeg, width, height, Input::Memory), one, "intact, from memory");
    expectSame(decode(jpeg, width, height, Input::Stream), one, "intact, from a stream");
    expectSame(decode(jpeg, width, height, Input::Memory, 2), one, "intact, two threads");
    std::mt19937 rng(18);
    for (int kind : {0, 3}) {
        Bytes changed = jpeg;
        const std::string damage = damageAt(changed, jpeg.size() * 95 / 100, kind, rng);
        expectSameDecode(changed, width, height, damage);
    }
}

// A table per component whose codes read alike: the same codes under three
// ids (one table to the decode), and two tables that differ only in the
// codes of the rarest category, where a chain that guessed its place wrong
// keeps step with the true boundaries for good, reading samples as another
// component's, and must never be taken as met. Intact, and damaged after
// the middle.
TEST(TwoChainDecode, TablesThatReadAlikeGiveTheOneChainResult) {
    const int width = 400, height = 300;
    LosslessImage image = LosslessImage::blank(width, height, 8, 3);
    for (size_t k = 0; k < 3; ++k) {
        image.components[k].samples =
            noisyImage(width, height, 8, 8, static_cast<uint32_t>(40 + k)).components[0].samples;
    }
    const auto common =
        zirconv_test::HuffmanTableSpec::fromCodeLengths({2, 2, 3, 3, 4, 5, 6, 7, 7});
    const auto rareApart =
        zirconv_test::HuffmanTableSpec::fromCodeLengths({2, 2, 3, 3, 4, 5, 6, 7, 8, 8});
    std::mt19937 rng(9);
    for (bool sameCodes : {true, false}) {
        for (int psv : {1, 6}) {
            EncodeOptions options;
            options.psv = psv;
            options.tables = {common, sameCodes ? common : rareApart, common};
            const Bytes jpeg = zirconv_test::encodeLossless(image, options);
            const std::string name = std::string(sameCodes ? "same codes" : "rarest apart") +
                                     ", psv " + std::to_string(psv);
            expectSameDecode(jpeg, width * 3, height, name);
            expectSameLegacyImport(jpeg, width, height, 3, name);
            Bytes changed = jpeg;
            const std::string damage =
                damageAt(changed, jpeg.size() * 3 / 5, psv == 1 ? 0 : 3, rng);
            expectSameDecode(changed, width * 3, height, name + ", " + damage);
        }
    }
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
        const std::string name = damageAt(changed, at, k % 4, rng);
        expectSameDecode(changed, width, height, name + " at " + std::to_string(at));
    }
}

}  // namespace

namespace {

// From a host's stream the raw data is read ahead and handed back to the
// input at the end: streams that give little at a time or fail part-way
// (ZIRCONV_IO_ERROR, with the rows before) end as the one-chain decode does;
// the legacy import's bytes and result too, on damaged data.
TEST(TwoChainDecode, GivesTheOneChainResultFromAnyStream) {
    const int width = 700, height = 300;
    LosslessImage image = noisyImage(width, height, 16, 700, 21);
    const Bytes jpeg = zirconv_test::encodeLossless(image, {});
    const size_t bytes = size_t{width} * height * 2;
    struct Case {
        uint32_t most;
        int64_t failFrom;
    };
    const Case cases[] = {
        {1000, INT64_MAX}, {65536 + 7, INT64_MAX}, {4096, 150000}, {100000, 300000}, {7, 90000}};
    for (const Case &c : cases) {
        const std::string name =
            "reads of " + std::to_string(c.most) + ", failing from " + std::to_string(c.failFrom);
        std::vector<uint16_t> got(bytes / 2, kUntouched), expected(bytes / 2, kUntouched);
        ZirConvMessage gotMessage{}, expectedMessage{};
        gotMessage.size = expectedMessage.size = sizeof gotMessage;
        TrickleStream stream(jpeg, c.most, c.failFrom), again(jpeg, c.most, c.failFrom);
        const ZirConvStatus status = ZirConv_LosslessJPEG_Decode16_FromStream(
            &stream, got.data(), bytes, width * 2, nullptr, &gotMessage);
        EXPECT_EQ(status, decodeInOneChain(again, expected.data(), bytes, width * 2, nullptr,
                                           &expectedMessage))
            << name;
        EXPECT_STREQ(gotMessage.text, expectedMessage.text) << name;
        EXPECT_TRUE(got == expected) << name;
        if (c.failFrom < static_cast<int64_t>(jpeg.size())) {
            EXPECT_EQ(status, ZIRCONV_IO_ERROR) << name;
        }
    }

    const size_t start = scanDataStart(jpeg);
    std::mt19937 rng(3);
    for (int k = 0; k < 12; ++k) {
        Bytes changed = jpeg;
        const size_t at = start + rng() % (jpeg.size() - start - 10);
        if (k % 3 == 2) {
            changed.resize(at);
        } else {
            changed[at] = static_cast<uint8_t>(rng());
        }
        std::vector<uint8_t> got(size_t{width} * height, 0x5A), expected(got);
        zirconv_test::MemoryStream stream(changed), again(changed);
        const int32_t result = ZirConv_LosslessJPEG_Import_FromStream(&stream, got.data(), width,
                                                                      height, width, nullptr);
        const ZirConvStatus status =
            decodeInOneChain(again, expected.data(), 0, width, nullptr, nullptr);
        EXPECT_EQ(result, status == ZIRCONV_OK ? 1 : 0) << "legacy, damage at " << at;
        EXPECT_TRUE(got == expected) << "legacy, damage at " << at;
    }
}

// Restart intervals two at a time, from memory and from a stream: intervals
// of one row or
// several, intact or damaged (a byte changed, bytes lost or added inside an
// interval, a marker renumbered or lost, the data cut short), give what the
// one-chain decode gives.
TEST(TwoChainDecode, IntervalPairsGiveTheOneChainResult) {
    // Low spreads with predictor 1 take the two-sample look-up in both
    // chains.
    struct Case {
        int restartRows;
        int precision;
        const char *damage;
        double spread = 0;  // 0: 900 at 16 bits, else 25
        int psv = 0;        // 0: each case the next of 1 to 7
    };
    const Case cases[] = {{1, 8, ""},
                          {3, 12, ""},
                          {16, 16, ""},
                          {1, 8, "byte changed"},
                          {2, 12, "bytes lost"},
                          {2, 12, "bytes added"},
                          {1, 8, "marker renumbered"},
                          {4, 10, "marker lost"},
                          {1, 16, "cut short"},
                          {1, 8, "", 2, 1},
                          {4, 12, "", 3, 1},
                          {2, 8, "byte changed", 2, 1},
                          {3, 16, "cut short", 3, 1}};
    int trial = 0;
    for (const Case &c : cases) {
        const int width = 640, height = 420;
        const double spread = c.spread != 0 ? c.spread : c.precision == 16 ? 900.0 : 25.0;
        LosslessImage image = noisyImage(width, height, c.precision, spread, 300u + trial);
        EncodeOptions options;
        options.psv = c.psv != 0 ? c.psv : 1 + trial % 7;
        ++trial;
        options.restartRows = c.restartRows;
        Bytes jpeg = zirconv_test::encodeLossless(image, options);
        const std::string damage = c.damage;
        damageNearRestartMarker(jpeg, 0.5, damage);
        const std::string name = "restart " + std::to_string(c.restartRows) + ", P" +
                                 std::to_string(c.precision) + ", spread " +
                                 std::to_string(spread) + ", " + damage;
        const Outcome one = decode(jpeg, width, height, Input::OneChain);
        if (damage.empty()) {
            ASSERT_EQ(one.status, ZIRCONV_OK) << name << ": " << one.text;
        }
        expectSame(decode(jpeg, width, height, Input::Memory), one, name + ", from memory");
        expectSame(decode(jpeg, width, height, Input::Stream), one, name + ", from a stream");
    }
}

// Restart intervals of scans of several components, two at a time: each
// interval's first sample is the first of a group, in its own place's table
// where each component has one. Interleaved and two-sample rows, one table
// or one per component, intact and damaged.
TEST(TwoChainDecode, IntervalPairsOfSeveralComponentsGiveTheOneChainResult) {
    struct Case {
        int components;
        int hFirst;
        bool oneTable;
        int restartRows;
        int psv;
        const char *damage;
    };
    const Case cases[] = {{3, 1, false, 1, 1, ""},
                          {3, 1, false, 2, 6, ""},
                          {3, 1, true, 3, 4, ""},
                          {3, 2, false, 1, 1, ""},
                          {3, 2, false, 4, 7, ""},
                          {2, 1, false, 2, 2, ""},
                          {4, 2, false, 1, 5, ""},
                          {3, 1, false, 1, 6, "byte changed"},
                          {3, 2, false, 2, 1, "marker lost"},
                          {3, 1, false, 3, 1, "cut short"}};
    int trial = 0;
    for (const Case &c : cases) {
        const int width = 300 + 7 * (trial % 2), height = 200;
        const LosslessImage image =
            imageOfSeveralComponents(width, height, 8, c.components, c.hFirst, 10, 60 + trial);
        ++trial;
        EncodeOptions options;
        options.psv = c.psv;
        options.restartRows = c.restartRows;
        options.shareOptimisedTable = c.oneTable;
        Bytes jpeg = zirconv_test::encodeLossless(image, options);
        const std::string damage = c.damage;
        damageNearRestartMarker(jpeg, 0.5, damage);
        const std::string name = std::to_string(c.components) + " components, h " +
                                 std::to_string(c.hFirst) + ", restart " +
                                 std::to_string(c.restartRows) + ", psv " + std::to_string(c.psv) +
                                 ", " + damage;
        const int samplesPerRow = width * c.components;
        const Outcome one = decode(jpeg, samplesPerRow, height, Input::OneChain);
        if (damage.empty()) {
            ASSERT_EQ(one.status, ZIRCONV_OK) << name << ": " << one.text;
        }
        expectSame(decode(jpeg, samplesPerRow, height, Input::Memory), one, name + ", from memory");
        expectSame(decode(jpeg, samplesPerRow, height, Input::Stream), one,
                   name + ", from a stream");
        if (c.components == 3) expectSameLegacyImport(jpeg, width, height, 3, name);
    }
}

// Threads: bands of the data decoded at once, each from a guessed bit. The
// images have at least 2^18 samples, the least that takes bands; rounds of a
// few bytes (the fuzzing build) make bands of any image. Every result must be
// the one-thread result, whatever the band count, the content (smooth data
// that the two-sample look-up takes on one thread, mid-entropy, uniform
// noise that hardly resynchronises) or the damage.
TEST(DecodeThreads, GiveTheOneThreadResultForEveryPredictorAndContent) {
    struct Case {
        int precision;
        double spread;
        int threads;
    };
    const Case cases[] = {{8, 0.7, 2},  {8, 6, 2},    {8, 20, 3},    {12, 40, 2},
                          {12, 300, 4}, {16, 900, 2}, {16, 6000, 7}, {16, 1e6, 2}};
    int trial = 0;
    for (const Case &c : cases) {
        for (int psv = 1; psv <= 7; ++psv) {
            const int width = 640 + 13 * (trial % 3), height = 420;
            LosslessImage image = noisyImage(width, height, c.precision, c.spread, ++trial);
            EncodeOptions options;
            options.psv = psv;
            options.pointTransform = trial % 5 == 0 ? 2 : 0;
            const Bytes jpeg = zirconv_test::encodeLossless(image, options);
            const std::string name = "P" + std::to_string(c.precision) + " spread " +
                                     std::to_string(c.spread) + " psv " + std::to_string(psv) +
                                     " threads " + std::to_string(c.threads);
            const Outcome one = decode(jpeg, width, height, Input::OneChain);
            ASSERT_EQ(one.status, ZIRCONV_OK) << name << ": " << one.text;
            expectSame(decode(jpeg, width, height, Input::Memory, c.threads), one, name);
        }
    }
}

// Bands of scans of several components: interleaved and two-sample rows,
// one table or a table per component (each component of its own spread, so
// that the tables differ and a band must fall into the right place of its
// group before the band before it meets it), every predictor.
TEST(DecodeThreads, GiveTheOneThreadResultForScansOfSeveralComponents) {
    struct Case {
        int components;
        int hFirst;
        int precision;
        double spread;
        bool oneTable;
        int threads;
    };
    const Case cases[] = {{3, 1, 8, 8, false, 2},   {3, 1, 8, 8, true, 3},
                          {3, 2, 8, 12, false, 2},  {3, 2, 8, 12, true, 2},
                          {2, 1, 12, 60, false, 3}, {4, 2, 16, 900, false, 2}};
    int trial = 0;
    for (const Case &c : cases) {
        for (int psv = 1; psv <= 7; ++psv) {
            ++trial;
            const int width = 400 + 6 * (trial % 3), height = 400;
            const LosslessImage image = imageOfSeveralComponents(
                width, height, c.precision, c.components, c.hFirst, c.spread, trial);
            EncodeOptions options;
            options.psv = psv;
            options.shareOptimisedTable = c.oneTable;
            const Bytes jpeg = zirconv_test::encodeLossless(image, options);
            const std::string name = std::to_string(c.components) + " components, h " +
                                     std::to_string(c.hFirst) + (c.oneTable ? ", one table" : "") +
                                     ", psv " + std::to_string(psv);
            const int samplesPerRow = width * c.components;
            const Outcome one = decode(jpeg, samplesPerRow, height, Input::OneChain);
            ASSERT_EQ(one.status, ZIRCONV_OK) << name << ": " << one.text;
            expectSame(decode(jpeg, samplesPerRow, height, Input::Memory, c.threads), one, name);
        }
    }
}

// Data whose entropy is uneven along the image (a flat part and a noisy
// one, either way round), so that the bands cut ahead of time end far apart
// and a thread done first starts a band within another's rest, from where
// that one stands at the time. Each decode must give the one-thread result,
// whenever the threads end.
TEST(DecodeThreads, GiveTheOneThreadResultWhereAThreadTakesUpAnothersRest) {
    const int width = 2048, height = 1536;
    for (const bool flatFirst : {true, false}) {
        LosslessImage image = noisyImage(width, height, 16, 2000, flatFirst ? 3 : 4);
        const int flatFrom = flatFirst ? 0 : height / 3,
                  flatTo = flatFirst ? height * 2 / 3 : height;
        for (int y = flatFrom; y < flatTo; ++y) {
            for (int x = 0; x < width; ++x) image.components[0].at(x, y) = 1000 + (x + y) / 64;
        }
        EncodeOptions options;
        options.psv = 1;
        const Bytes jpeg = zirconv_test::encodeLossless(image, options);
        const Outcome one = decode(jpeg, width, height, Input::OneChain);
        ASSERT_EQ(one.status, ZIRCONV_OK) << one.text;
        for (int threads : {2, 3}) {
            for (int run = 0; run < 6; ++run) {
                expectSame(decode(jpeg, width, height, Input::Memory, threads), one,
                           std::string(flatFirst ? "flat first" : "noisy first") + ", threads " +
                               std::to_string(threads) + ", run " + std::to_string(run));
            }
        }
    }
}

// Images a column to a few dozen wide, as tall as bands need (or as tall as
// a frame may be: the fuzzing build cuts bands of any image): rows after the
// first band rebuilt on two threads, or on one where rows are too narrow for
// it. Rows in halves once read before a row of one column.
TEST(DecodeThreads, GiveTheOneThreadResultForNarrowImages) {
    for (const int width : {1, 2, 5, 63, 64, 65}) {
        for (const int psv : {1, 6}) {
            const int height = std::min((1 << 18) / width + 1, 65535);
            EncodeOptions options;
            options.psv = psv;
            const Bytes jpeg =
                zirconv_test::encodeLossless(noisyImage(width, height, 12, 60, width), options);
            const Outcome one = decode(jpeg, width, height, Input::OneChain);
            ASSERT_EQ(one.status, ZIRCONV_OK) << one.text;
            expectSame(decode(jpeg, width, height, Input::Memory, 2), one,
                       "width " + std::to_string(width) + ", psv " + std::to_string(psv));
        }
    }
}

// A table that leaves a third of the code space unused: a band started at a
// guessed bit soon meets a code no table has, before it falls into step,
// and starts again further on. The result is the one-thread result.
TEST(DecodeThreads, GiveTheOneThreadResultWhereABandMeetsACodeNoTableHas) {
    const int width = 700, height = 420;
    const std::vector<int> codeLengths = {4, 3, 3, 3, 3, 4, 5, 6, 7};
    for (int threads : {2, 3}) {
        LosslessImage image = noisyImage(width, height, 8, 12, threads);
        EncodeOptions options;
        options.psv = 1;
        options.tables = {zirconv_test::HuffmanTableSpec::fromCodeLengths(codeLengths)};
        const Bytes jpeg = zirconv_test::encodeLossless(image, options);
        const Outcome one = decode(jpeg, width, height, Input::OneChain);
        ASSERT_EQ(one.status, ZIRCONV_OK) << one.text;
        expectSame(decode(jpeg, width, height, Input::Memory, threads), one,
                   "threads " + std::to_string(threads));
    }
}

// Damage near where the bands start (the first ends from a sixth of the
// data to a little before the middle, by the predictor and the coded bits a
// sample: in this image at 0.485 with predictor 1, at 0.32 with 6) and
// anywhere else: the same status, text and rows, with rows predicted from
// the left and from above (whose samples damage takes out of their range).
TEST(DecodeThreads, FailAsTheOneThreadDecodeOnDamagedData) {
    const int width = 700, height = 400;
    LosslessImage image = noisyImage(width, height, 12, 150, 9);
    std::mt19937 rng(5);
    Bytes encoded[2];
    for (int j = 0; j < 2; ++j) {
        EncodeOptions options;
        options.psv = j == 0 ? 1 : 6;
        encoded[j] = zirconv_test::encodeLossless(image, options);
    }
    for (int k = 0; k < 48; ++k) {
        const Bytes &jpeg = encoded[k < 24 ? 0 : 1];
        const size_t start = scanDataStart(jpeg);
        const size_t dataBytes = jpeg.size() - 2 - start;
        std::uniform_int_distribution<size_t> anywhere(start, jpeg.size() - 3);
        // Spread from 0.115 to 0.535 of the data, and around 0.7.
        std::uniform_real_distribution<double> nearBand(-0.035, 0.035);
        size_t at = anywhere(rng);
        if (k % 2 == 0) {
            const double share = (k % 4 == 0 ? 0.15 + 0.07 * (k / 4 % 6) : 0.7) + nearBand(rng);
            at = start + static_cast<size_t>(share * static_cast<double>(dataBytes));
        }
        Bytes changed = jpeg;
        // Kinds 0, 1 and 3: a changed byte, long codes, the data cut short.
        const std::string name = std::string(k < 24 ? "psv 1, " : "psv 6, ") +
                                 damageAt(changed, at, k % 3 == 2 ? 3 : k % 3, rng);
        const Outcome one = decode(changed, width, height, Input::OneChain);
        for (int threads : {2, 3}) {
            expectSame(decode(changed, width, height, Input::Memory, threads), one,
                       name + " at " + std::to_string(at) + ", threads " + std::to_string(threads));
        }
    }
}

// Rows predicted from above: the first band, once it has met the next band,
// rebuilds that band's rows as the band decodes them. Damage far into the
// band's data stops the band after the first band has taken some of its
// rows; the first band goes on from the last true boundary it knows of there
// and fails as one thread does.
TEST(DecodeThreads, FailAsTheOneThreadDecodeWhereAFollowedBandMeetsDamage) {
    const int width = 1024, height = 1024;
    EncodeOptions options;
    options.psv = 6;
    const Bytes jpeg =
        zirconv_test::encodeLossless(noisyImage(width, height, 12, 150, 21), options);
    const size_t start = scanDataStart(jpeg);
    const size_t dataBytes = jpeg.size() - 2 - start;
    std::mt19937 rng(8);
    for (const double share : {0.8, 0.86, 0.92, 0.97}) {
        for (const int kind : {0, 1, 3}) {
            Bytes changed = jpeg;
            const size_t at = start + static_cast<size_t>(share * static_cast<double>(dataBytes));
            const std::string name =
                damageAt(changed, at, kind, rng) + " at " + std::to_string(share);
            const Outcome one = decode(changed, width, height, Input::OneChain);
            for (int run = 0; run < 3; ++run) {
                expectSame(decode(changed, width, height, Input::Memory, 2), one, name);
            }
        }
    }
}

// Scans with restart markers are split at them, whatever their layout: the
// same result as one thread, for intact data and for data whose markers or
// intervals are damaged (a band then gives way to the one-thread decode).
TEST(DecodeThreads, SplitAtRestartMarkersGiveTheOneThreadResult) {
    struct Case {
        int components;
        int restartRows;
        int threads;
        const char *damage;
    };
    const Case cases[] = {{1, 1, 2, ""},
                          {1, 16, 3, ""},
                          {3, 7, 2, ""},
                          {1, 16, 2, "byte changed"},
                          {1, 16, 2, "marker renumbered"},
                          {3, 4, 4, "marker renumbered"},
                          {1, 16, 2, "cut short"},
                          {1, 5, 2, "marker lost"}};
    int trial = 0;
    for (const Case &c : cases) {
        const int width = 600, height = 450;
        LosslessImage image = LosslessImage::blank(width, height, 12, c.components);
        for (int k = 0; k < c.components; ++k) {
            image.components[static_cast<size_t>(k)].samples =
                noisyImage(width, height, 12, 30.0 + 20 * k, 70u + static_cast<uint32_t>(trial++))
                    .components[0]
                    .samples;
        }
        EncodeOptions options;
        options.psv = 1 + trial % 7;
        options.restartRows = c.restartRows;
        Bytes jpeg = zirconv_test::encodeLossless(image, options);
        const std::string damage = c.damage;
        damageNearRestartMarker(jpeg, 0.75, damage);
        const int columns = width * c.components;
        const std::string name = std::to_string(c.components) + " components, restart " +
                                 std::to_string(c.restartRows) + ", " + damage;
        const Outcome one = decode(jpeg, columns, height, Input::OneChain);
        if (damage.empty()) {
            ASSERT_EQ(one.status, ZIRCONV_OK) << name << ": " << one.text;
        }
        expectSame(decode(jpeg, columns, height, Input::Memory, c.threads), one, name);
    }
}

// Every percentage one thread reports, in order, also where a row is more
// than one per cent of the image (a short, wide image), whichever way the
// rows after the first band are rebuilt.
TEST(DecodeThreads, ReportProgressOnTheCallersThreadAsOneThreadDoes) {
    struct Case {
        int width, height, psv;
    };
    for (const Case &c : {Case{800, 400, 1}, Case{4096, 72, 1}, Case{4096, 72, 6}}) {
        EncodeOptions options;
        options.psv = c.psv;
        const Bytes jpeg =
            zirconv_test::encodeLossless(noisyImage(c.width, c.height, 10, 20, 3), options);
        std::vector<int32_t> oneThread, twoThreads;
        decode(jpeg, c.width, c.height, Input::Memory, 1, &oneThread);
        decode(jpeg, c.width, c.height, Input::Memory, 2, &twoThreads);
        const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height) +
                                 ", psv " + std::to_string(c.psv);
        // Every percentage where rows are fewer than 1 %.
        if (c.height >= 100) {
            EXPECT_EQ(oneThread.size(), 101u) << name;
        }
        EXPECT_EQ(oneThread.back(), 100) << name;
        EXPECT_EQ(twoThreads, oneThread) << name;
    }
}

TEST(DecodeThreads, OptionsAreChecked) {
    const int width = 64, height = 64;
    const Bytes jpeg = zirconv_test::encodeLossless(noisyImage(width, height, 8, 5, 1), {});
    std::vector<uint16_t> samples(static_cast<size_t>(width) * height);
    ZirConvLosslessDecodeOptions options{};
    options.size = sizeof options;
    options.threads = -1;
    EXPECT_EQ(ZirConv_LosslessJPEG_Decode16WithOptions_FromMemory(
                  jpeg.data(), jpeg.size(), samples.data(), samples.size() * 2, width * 2, &options,
                  nullptr, nullptr),
              ZIRCONV_BAD_ARGUMENT);
    options.size = 4;
    options.threads = 2;
    EXPECT_EQ(ZirConv_LosslessJPEG_Decode16WithOptions_FromMemory(
                  jpeg.data(), jpeg.size(), samples.data(), samples.size() * 2, width * 2, &options,
                  nullptr, nullptr),
              ZIRCONV_BAD_ARGUMENT);
    // No options: the one-thread decode; other inputs than memory take the
    // options and decode on the caller's thread.
    EXPECT_EQ(ZirConv_LosslessJPEG_Decode16WithOptions_FromMemory(
                  jpeg.data(), jpeg.size(), samples.data(), samples.size() * 2, width * 2, nullptr,
                  nullptr, nullptr),
              ZIRCONV_OK);
    const Outcome expected = decode(jpeg, width, height, Input::OneChain);
    EXPECT_TRUE(samples == expected.samples);
    options.size = sizeof options;
    zirconv_test::MemoryStream stream(jpeg);
    std::fill(samples.begin(), samples.end(), 0);
    EXPECT_EQ(
        ZirConv_LosslessJPEG_Decode16WithOptions_FromStream(
            &stream, samples.data(), samples.size() * 2, width * 2, &options, nullptr, nullptr),
        ZIRCONV_OK);
    EXPECT_TRUE(samples == expected.samples);
}

}  // namespace
