// Delivery of a decoded row into the caller's buffer. The buffer is filled
// bottom-up (the first image row lands in the last buffer row), one byte per
// sample: the low 8 bits of the sample shifted left by the point transform,
// which callers rely on even for samples of more than 8 bits.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lossless/row_decoder.h"

namespace zirconv::lossless {

namespace {

inline uint8_t outputByte(uint32_t sample, int pointTransform) {
    return static_cast<uint8_t>(sample << pointTransform);
}

inline uint8_t clampToByte(int64_t value) {
    return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

// Three components with the first sampled 2x1 are taken as Y, Cb, Cr and
// written as B, G, R. Y is the unsigned sample shifted by the point transform
// (not reduced to 8 bits); Cb and Cr are their output bytes less 128.
void emitYCbCrPairs(const LosslessImageInfo &info, const uint16_t *row, uint8_t *out) {
    const int pt = info.pointTransform;
    for (int32_t c = 0; c < info.width; ++c) {
        const uint16_t *pair = row + (c / 2) * 4;
        int64_t y = static_cast<int64_t>(pair[c & 1]) << pt;
        int64_t cb = outputByte(pair[2], pt) - 128;
        int64_t cr = outputByte(pair[3], pt) - 128;
        uint8_t blue = clampToByte(y + (cb * 128) / 72);
        uint8_t red = clampToByte(y + (cr * 128) / 92);
        uint8_t green = clampToByte((128 * y - 39 * red - 14 * blue) / 75);
        out[3 * c] = blue;
        out[3 * c + 1] = green;
        out[3 * c + 2] = red;
    }
}

// One byte per sample, 16 samples at a time where the processor allows.
void emitSamples(const uint16_t *row, int32_t count, int pointTransform, uint8_t *out) {
    int32_t c = 0;
#if defined(__SSE2__)
    const __m128i shift = _mm_cvtsi32_si128(pointTransform);
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    for (; c + 16 <= count; c += 16) {
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + c));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + c + 8));
        first = _mm_and_si128(_mm_sll_epi16(first, shift), lowByte);
        second = _mm_and_si128(_mm_sll_epi16(second, shift), lowByte);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + c), _mm_packus_epi16(first, second));
    }
#endif
    for (; c < count; ++c) out[c] = outputByte(row[c], pointTransform);
}

}  // namespace

void emitRow(DecoderContext &ctx, const uint16_t *row) {
    LosslessImageInfo &info = ctx.info;
    uint8_t *out = info.output +
                   static_cast<ptrdiff_t>(info.height - 1 - info.rowsWritten) * info.outputStride;
    ++info.rowsWritten;
    const int pt = info.pointTransform;
    const int32_t width = info.width;
    const int32_t n = info.scanComponentCount;
    switch (ctx.layout) {
        case RowLayout::Single:
            emitSamples(row, width, pt, out);
            break;
        case RowLayout::Interleaved:
            if (n == 3) {
                // Colour pixels go out as B, G, R: the components reversed.
                for (int32_t c = 0; c < width; ++c) {
                    out[3 * c] = outputByte(row[3 * c + 2], pt);
                    out[3 * c + 1] = outputByte(row[3 * c + 1], pt);
                    out[3 * c + 2] = outputByte(row[3 * c], pt);
                }
            } else {
                for (int32_t c = 0; c < width; ++c) out[c] = outputByte(row[c * n], pt);
            }
            break;
        case RowLayout::TwoSample:
            if (n == 3) {
                emitYCbCrPairs(info, row, out);
            } else {
                for (int32_t c = 0; c < width; ++c) out[c] = outputByte(row[(c / 2) * (n + 1) + (c & 1)], pt);
            }
            break;
    }
}

}  // namespace zirconv::lossless
