// Helpers of the lossless export tests: source images in a caller's layout,
// encoding them to memory, and independent decodes of the result (the
// reference decoder's dump and the library's own 8-bit import).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zirconv.h"

namespace lossless_export_test {

// Interleaved samples as a caller holds them: `height` rows of width *
// components samples of bytesPerSample bytes, `stride` bytes apart.
struct SourceImage {
    int32_t width = 0, height = 0, components = 1, precision = 8, bytesPerSample = 1;
    int32_t stride = 0;
    std::vector<uint16_t> values;  // row after row, no padding
    std::vector<uint8_t> bytes;    // the caller's buffer, stride apart, padding 0xEE

    // Half the rows noise over the whole range (every category, wrap-around
    // of the differences), half a gentle slope (small categories).
    static SourceImage mixed(int32_t width, int32_t height, int32_t components, int32_t precision,
                             int32_t bytesPerSample, uint32_t seed, int32_t padding = 3);
    // From given values, row after row.
    static SourceImage of(int32_t width, int32_t height, int32_t components, int32_t precision,
                          int32_t bytesPerSample, std::vector<uint16_t> values,
                          int32_t padding = 0);

    uint16_t at(int32_t x, int32_t y, int32_t k) const {
        return values[(static_cast<size_t>(y) * width + x) * components + k];
    }
    // Writes `values` into `bytes` again (after a test changed a value).
    void layOut();
};

ZirConvLosslessEncodeOptions encodeOptions(int32_t predictor = 1, int32_t pointTransform = 0,
                                           int32_t restartRows = 0, bool fixedTable = false);

struct Encoded {
    ZirConvStatus status = ZIRCONV_OK;
    std::vector<uint8_t> file;
    std::string message;
};

Encoded encodeToMemory(const SourceImage &image, const ZirConvLosslessEncodeOptions *options);

// Each value shifted right then left by the point transform: what every
// decoder must give back.
std::vector<uint16_t> expectedSamples(const SourceImage &image, int32_t pointTransform);

// Whether the reference decoder can be run here (a Linux build with the
// shared tools). Its samples (row after row, interleaved), or an empty
// vector with `failure` set.
bool referenceDecoderAvailable();
std::vector<uint16_t> referenceDecode(const std::vector<uint8_t> &file, std::string &failure);

// The library's own decoders: the legacy import from a host stream, into a
// bottom-up buffer, compared with the bytes it must give for the source (low
// 8 bits; B,G,R for three components, else the first component), and the
// full-precision decode, compared with expectedSamples. Empty when both
// agree, else where they first differ.
std::string compareWithImport(const std::vector<uint8_t> &file, const SourceImage &image,
                              int32_t pointTransform);

// Where two sample lists first differ, in words; empty when equal.
std::string firstDifference(const std::vector<uint16_t> &expected, const std::vector<uint16_t> &got,
                            const SourceImage &image);

// A C host's stream keeping what it is given; refuses every write from
// `acceptWrites` on (negative: none).
struct CSink {
    std::vector<uint8_t> bytes;
    int acceptWrites = -1;
    int writes = 0;
    static int32_t write(void *user, const void *buffer, uint32_t count) {
        CSink *sink = static_cast<CSink *>(user);
        if (sink->acceptWrites >= 0 && sink->writes >= sink->acceptWrites) return 0;
        ++sink->writes;
        const uint8_t *b = static_cast<const uint8_t *>(buffer);
        sink->bytes.insert(sink->bytes.end(), b, b + count);
        return 1;
    }
    ZirConvCStream stream() {
        ZirConvCStream s;
        std::memset(&s, 0, sizeof s);
        s.size = sizeof s;
        s.user = this;
        s.write = &CSink::write;
        return s;
    }
};

}  // namespace lossless_export_test
