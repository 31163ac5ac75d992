/*
 * Builds source images, encodes them through the library's C interface and checks the result by
 * decoding it again. Samples start as a plain list, are laid out in a strided byte buffer, pass
 * through a two-call encode into a byte vector, and come back through an external program or the
 * library's two decoders. The encoder reads the byte buffer while the comparisons read the list,
 * so a changed sample must be laid out again before encoding or the two disagree. Failures come
 * back as a status or a text, not as test assertions, so the caller has to check them.
 */
#include "lossless/lossless_export_helpers.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "support/memory_stream.h"
#include "support/test_files.h"

namespace lossless_export_test {

// `values` must hold at least width * height * components entries, because layOut() indexes it
// without a check.
SourceImage SourceImage::of(int32_t width, int32_t height, int32_t components, int32_t precision,
                            int32_t bytesPerSample, std::vector<uint16_t> values, int32_t padding) {
    SourceImage image;
    image.width = width;
    image.height = height;
    image.components = components;
    image.precision = precision;
    image.bytesPerSample = bytesPerSample;
    // Padding counts samples, not bytes: width 5, 2 components, 2 bytes per sample and padding 3
    // give 20 + 6 = 26.
    image.stride = width * components * bytesPerSample + padding * bytesPerSample;
    image.values = std::move(values);
    image.layOut();
    return image;
}

SourceImage SourceImage::mixed(int32_t width, int32_t height, int32_t components, int32_t precision,
                               int32_t bytesPerSample, uint32_t seed, int32_t padding) {
    std::mt19937 rng(seed);
    // Masking with `top` keeps each sample within the precision; 12 bits give 4095.
    const uint32_t top = (1u << precision) - 1;
    std::vector<uint16_t> values(static_cast<size_t>(width) * height * components);
    size_t i = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t k = 0; k < components; ++k) {
                // In 8 bits, x = 4, y = 2, k = 1 gives 24 + 40 plus 0 to 3, so 64 to 67. This draw
                // happens on noise rows too, which then draw again, so altering it changes the
                // whole image a seed yields.
                uint32_t slope = static_cast<uint32_t>(x + 2 * y) * 3 + rng() % 4 + 40 * k;
                values[i++] = static_cast<uint16_t>(y % 2 ? rng() & top : slope & top);
            }
        }
    }
    return of(width, height, components, precision, bytesPerSample, std::move(values), padding);
}

void SourceImage::layOut() {
    // Refilling the whole buffer also restores the padding. The stride is taken as it stands, not
    // derived again from the width.
    bytes.assign(static_cast<size_t>(stride) * height, 0xEE);
    const size_t rowSamples = static_cast<size_t>(width) * components;
    for (int32_t y = 0; y < height; ++y) {
        for (size_t i = 0; i < rowSamples; ++i) {
            uint16_t v = values[y * rowSamples + i];
            uint8_t *to = bytes.data() + static_cast<size_t>(y) * stride + i * bytesPerSample;
            if (bytesPerSample == 1) {
                *to = static_cast<uint8_t>(v);
            } else {
                // Two-byte samples go in with the host's byte order.
                std::memcpy(to, &v, 2);
            }
        }
    }
}

ZirConvLosslessEncodeOptions encodeOptions(int32_t predictor, int32_t pointTransform,
                                           int32_t restartRows, bool fixedTable) {
    ZirConvLosslessEncodeOptions options;
    // Zeroing first leaves the fields not set below, such as the comment and the progress
    // callback, empty until a test fills them.
    std::memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.predictor = predictor;
    options.pointTransform = pointTransform;
    options.restartRows = restartRows;
    options.fixedTable = fixedTable ? 1 : 0;
    return options;
}

Encoded encodeToMemory(const SourceImage &image, const ZirConvLosslessEncodeOptions *options) {
    Encoded result;
    ZirConvMessage message = {sizeof message, {}};
    size_t needed = 0;
    // The size query first, then the real encode into a buffer of that size.
    result.status = ZirConv_LosslessJPEG_Encode_ToMemory(
        nullptr, 0, &needed, image.bytes.data(), image.bytesPerSample, image.width, image.height,
        image.components, image.precision, image.stride, options, &message);
    // Any other status from the query skips the second call and is returned as it is, with an
    // empty file.
    if (result.status == ZIRCONV_BUFFER_TOO_SMALL) {
        result.file.resize(needed);
        size_t written = 0;
        result.status = ZirConv_LosslessJPEG_Encode_ToMemory(
            result.file.data(), result.file.size(), &written, image.bytes.data(),
            image.bytesPerSample, image.width, image.height, image.components, image.precision,
            image.stride, options, &message);
        // Cuts the buffer to the length the second call reported, which need not equal the queried
        // size.
        result.file.resize(written);
    }
    result.message = message.text;
    return result;
}

std::vector<uint16_t> expectedSamples(const SourceImage &image, int32_t pointTransform) {
    std::vector<uint16_t> expected(image.values);
    // With a point transform of 2, 0x1237 becomes 0x1234.
    for (uint16_t &v : expected) v = static_cast<uint16_t>((v >> pointTransform) << pointTransform);
    return expected;
}

namespace {

std::string referenceDecoderPath() {
    return zirconv_test::testdataPath("../tools/reference-jpeg/ljt-decode");
}

}  // namespace

// The reference decoder in the shared tools is a Linux program, and the
// command below is a POSIX shell's: the Windows build has none to run.
bool referenceDecoderAvailable() {
#if defined(_WIN32)
    return false;
#else
    // X_OK asks for execute permission, so a file that is present but not executable counts as
    // unavailable.
    return access(referenceDecoderPath().c_str(), X_OK) == 0;
#endif
}

// `failure` is written only when something fails, so the caller should pass it in empty.
std::vector<uint16_t> referenceDecode(const std::vector<uint8_t> &file, std::string &failure) {
    zirconv_test::TempFile input(file, "in.jpg");
    zirconv_test::TempFile dump("out.raw");
    std::string command =
        "'" + referenceDecoderPath() + "' -dump '" + dump.path() + "' '" + input.path() + "' 2>&1";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        failure = "cannot run the reference decoder";
        return {};
    }
    std::string said;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) said += chunk;
    int status = pclose(pipe);
    if (status != 0) {
        failure = "reference decoder exit status " + std::to_string(status) + ": " + said;
        return {};
    }
    std::vector<uint8_t> raw = zirconv_test::readFile(dump.path());
    std::vector<uint16_t> samples(raw.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The dump is read as low byte first on any host: 0x34, 0x12 gives 0x1234.
        samples[i] = static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    }
    return samples;
}

std::string compareWithImport(const std::vector<uint8_t> &file, const SourceImage &image,
                              int32_t pointTransform) {
    const int32_t columnBytes = image.components == 3 ? 3 : 1;
    const int32_t stride = image.width * columnBytes + 5;
    // Both buffers start with the same filler, in the 5 spare bytes of each row and the 64 after
    // the last one. A decoder that writes there shows up as a difference.
    std::vector<uint8_t> expected(static_cast<size_t>(stride) * image.height + 64, 0xA5);
    for (int32_t y = 0; y < image.height; ++y) {
        // Image row 0 belongs in the last buffer row: with height 4, y = 0 lands in row 3.
        uint8_t *row = expected.data() + static_cast<size_t>(image.height - 1 - y) * stride;
        for (int32_t x = 0; x < image.width; ++x) {
            for (int32_t b = 0; b < columnBytes; ++b) {
                int32_t k = columnBytes == 3 ? 2 - b : 0;
                // The point transform is applied to the full sample before the cast keeps its low
                // 8 bits.
                row[x * columnBytes + b] =
                    static_cast<uint8_t>((image.at(x, y, k) >> pointTransform) << pointTransform);
            }
        }
    }
    std::vector<uint8_t> got(expected.size(), 0xA5);
    zirconv_test::MemoryStream source(file);
    if (ZirConv_LosslessJPEG_Import_FromStream(&source, got.data(), image.width, image.height,
                                               stride, nullptr) != 1) {
        return "the import failed";
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == got[i]) continue;
        std::ostringstream text;
        // The row named here counts buffer rows, so row 0 is the bottom of the image and a row
        // equal to the height means the guard bytes.
        text << "import differs at byte " << i << " (buffer row " << i / stride << "): expected "
             << int(expected[i]) << ", got " << int(got[i]);
        return text.str();
    }
    // And every bit, through the full-precision decode.
    std::vector<uint16_t> full(static_cast<size_t>(image.width) * image.height * image.components);
    ZirConvMessage message{};
    message.size = sizeof message;
    // Sizes and stride are in bytes, and the rows are packed without padding so that `full` lines
    // up index by index with the image's sample list.
    if (ZirConv_LosslessJPEG_Decode16_FromMemory(
            file.data(), file.size(), full.data(), full.size() * 2,
            image.width * image.components * 2, nullptr, &message) != ZIRCONV_OK) {
        return std::string("the full-precision decode failed: ") + message.text;
    }
    std::string difference = firstDifference(expectedSamples(image, pointTransform), full, image);
    return difference.empty() ? "" : "full-precision decode: " + difference;
}

std::string firstDifference(const std::vector<uint16_t> &expected, const std::vector<uint16_t> &got,
                            const SourceImage &image) {
    // Comparing sizes first keeps the loop below from reading past the end of `got`.
    if (expected.size() != got.size()) {
        return "sample count " + std::to_string(got.size()) + ", expected " +
               std::to_string(expected.size());
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == got[i]) continue;
        // For width 4 and 2 components, index 17 is pixel 8: row 2, column 0, component 1.
        size_t pixel = i / image.components;
        std::ostringstream text;
        text << "row " << pixel / image.width << ", column " << pixel % image.width
             << ", component " << i % image.components << ": expected " << expected[i] << ", got "
             << got[i];
        return text.str();
    }
    return "";
}

}  // namespace lossless_export_test
