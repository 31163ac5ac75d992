// Lossless export target: random parameters and samples are encoded, the
// file is decoded again by the library's own import and compared with the
// source. The input is read as
//
//   byte 0       precision - 2 (mod 15)               -> P 2..16
//   byte 1       bit 0 16-bit samples (always for P > 8), bits 1-2
//                components - 1, bit 3 fixed table, bits 4-6 predictor
//                (mod 7, + 1), bit 7 samples not masked to P (may be
//                refused as out of range)
//   byte 2       width - 1
//   byte 3       height - 1 (low 6 bits), bits 6-7 samples as differences
//                of a running value (smooth images) when nonzero
//   byte 4       point transform (mod P)
//   byte 5       restart interval in rows (low 3 bits)
//   byte 6       padding of the stride in samples (low 3 bits)
//   byte 7       output buffer: below 32, that many 32nds of the size needed
//   the rest     sample bytes, repeated as needed (zeros when there are none)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/memory_stream.h"
#include "zirconv.h"

namespace {

uint8_t at(const uint8_t *data, size_t size, size_t i) {
    return i < size ? data[i] : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int32_t precision = 2 + at(data, size, 0) % 15;
    const uint8_t flags = at(data, size, 1);
    const int32_t bytesPerSample = precision > 8 || (flags & 1) ? 2 : 1;
    const int32_t components = 1 + ((flags >> 1) & 3);
    const int32_t width = 1 + at(data, size, 2);
    const int32_t height = 1 + (at(data, size, 3) & 63);
    const bool smooth = (at(data, size, 3) >> 6) != 0;
    const bool masked = (flags & 0x80) == 0;
    const int32_t padding = at(data, size, 6) & 7;
    const uint8_t bufferChoice = at(data, size, 7);

    ZirConvLosslessEncodeOptions options;
    std::memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.predictor = 1 + ((flags >> 4) & 7) % 7;
    options.pointTransform = at(data, size, 4) % precision;
    options.restartRows = at(data, size, 5) & 7;
    options.fixedTable = (flags >> 3) & 1;

    // The samples as the caller holds them, and whether one is too large.
    const uint8_t *source = size > 8 ? data + 8 : nullptr;
    const size_t sourceSize = size > 8 ? size - 8 : 0;
    const size_t rowSamples = static_cast<size_t>(width) * components;
    const int32_t stride = static_cast<int32_t>((rowSamples + padding) * bytesPerSample);
    const uint32_t top = (1u << precision) - 1;
    const uint32_t container = bytesPerSample == 2 ? 0xFFFF : 0xFF;
    std::vector<uint16_t> values(rowSamples * height);
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * height, 0xEE);
    bool outOfRange = false;
    uint32_t running = top / 2;
    for (size_t i = 0; i < values.size(); ++i) {
        uint32_t raw = 0;
        if (sourceSize != 0) {
            raw = source[(2 * i) % sourceSize] | source[(2 * i + 1) % sourceSize] << 8;
        }
        if (smooth) {
            running += static_cast<uint32_t>(static_cast<int8_t>(raw & 0xFF) / 16);
            raw = running;
        }
        uint32_t v = (masked ? raw & top : raw) & container;
        outOfRange = outOfRange || v > top;
        values[i] = static_cast<uint16_t>(v);
        size_t y = i / rowSamples, column = i % rowSamples;
        uint8_t *to = bytes.data() + y * stride + column * bytesPerSample;
        if (bytesPerSample == 1) {
            *to = static_cast<uint8_t>(v);
        } else {
            std::memcpy(to, &values[i], 2);
        }
    }

    size_t needed = 0;
    ZirConvStatus status = ZirConv_LosslessJPEG_Encode_ToMemory(
        nullptr, 0, &needed, bytes.data(), bytesPerSample, width, height, components, precision,
        stride, &options, nullptr);
    if (outOfRange) {
        if (status != ZIRCONV_SAMPLE_OUT_OF_RANGE) std::abort();
        return 0;
    }
    if (status != ZIRCONV_BUFFER_TOO_SMALL || needed == 0) std::abort();

    // A buffer that is too small must stay untouched past its end.
    const size_t capacity = bufferChoice < 32 ? needed * bufferChoice / 32 : needed;
    std::vector<uint8_t> file(capacity + 16, 0xA5);
    size_t written = 0;
    status = ZirConv_LosslessJPEG_Encode_ToMemory(file.data(), capacity, &written, bytes.data(),
                                                  bytesPerSample, width, height, components,
                                                  precision, stride, &options, nullptr);
    for (size_t i = capacity; i < file.size(); ++i) {
        if (file[i] != 0xA5) std::abort();
    }
    if (written != needed) std::abort();
    if (capacity < needed) {
        if (status != ZIRCONV_BUFFER_TOO_SMALL) std::abort();
        return 0;
    }
    if (status != ZIRCONV_OK) std::abort();
    file.resize(written);

    // The import gives the low 8 bits of each sample after the point
    // transform, bottom-up: B,G,R for three components, else the first.
    const int32_t columnBytes = components == 3 ? 3 : 1;
    const int32_t outStride = width * columnBytes;
    std::vector<uint8_t> pixels(static_cast<size_t>(outStride) * height);
    zirconv_test::MemoryStream stream(file);
    if (ZirConv_LosslessJPEG_Import_FromStream(&stream, pixels.data(), width, height, outStride,
                                               nullptr) != 1) {
        std::abort();
    }
    const int32_t pt = options.pointTransform;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = pixels.data() + static_cast<size_t>(height - 1 - y) * outStride;
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t b = 0; b < columnBytes; ++b) {
                int32_t k = columnBytes == 3 ? 2 - b : 0;
                uint16_t v = values[(static_cast<size_t>(y) * width + x) * components + k];
                if (row[x * columnBytes + b] != static_cast<uint8_t>((v >> pt) << pt)) std::abort();
            }
        }
    }
    // Every bit, through the full-precision decode.
    std::vector<uint16_t> full(values.size());
    if (ZirConv_LosslessJPEG_Decode16_FromMemory(
            file.data(), file.size(), full.data(), full.size() * 2,
            static_cast<int32_t>(rowSamples * 2), nullptr, nullptr) != ZIRCONV_OK) {
        std::abort();
    }
    for (size_t i = 0; i < values.size(); ++i) {
        if (full[i] != static_cast<uint16_t>((values[i] >> pt) << pt)) std::abort();
    }
    return 0;
}
