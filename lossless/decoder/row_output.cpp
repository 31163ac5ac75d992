// Delivery of a decoded row into the caller's buffer, at the places the frame
// gives the scan's components.
//
// Legacy bytes: bottom-up (the first image row lands in the last buffer row),
// one byte per sample, the low 8 bits of the sample shifted left by the point
// transform, which callers rely on even for samples of more than 8 bits. A
// three-component frame gives B, G, R (frame components 2, 1, 0), any other
// frame its first component alone.
//
// Full samples: top-down, every frame component in frame order, each sample
// kept to the precision's bits and shifted left by the point transform into
// a native-endian uint16_t.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#endif

#include "lossless/decoder/colour_bytes.h"
#include "lossless/decoder/processor_features.h"
#include "lossless/decoder/row_output.h"

namespace zirconv::lossless {

namespace {

inline uint8_t outputByte(uint32_t sample, int pointTransform) {
    return static_cast<uint8_t>(sample << pointTransform);
}

// One byte per sample, 16 samples at a time where the processor allows.
void emitBytes(const uint16_t *row, int32_t count, int pointTransform, uint8_t *out) {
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

// Samples kept to the precision's bits and shifted into 16-bit values,
// contiguous: a row whose samples already lie in the output's order.
void emitShiftedSamples(const uint16_t *row, int32_t count, uint16_t mask, int pointTransform,
                        uint16_t *out) {
    if (pointTransform == 0 && mask == 0xFFFF) {
        std::memcpy(out, row, static_cast<size_t>(count) * sizeof *out);
        return;
    }
    int32_t c = 0;
#if defined(__SSE2__)
    const __m128i shift = _mm_cvtsi32_si128(pointTransform);
    const __m128i bits = _mm_set1_epi16(static_cast<int16_t>(mask));
    for (; c + 8 <= count; c += 8) {
        __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + c));
        samples = _mm_sll_epi16(_mm_and_si128(samples, bits), shift);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + c), samples);
    }
#endif
    for (; c < count; ++c) out[c] = static_cast<uint16_t>((row[c] & mask) << pointTransform);
}

// Every `step`-th sample from `row + first` to every `outStep`-th place of
// `out` (one component of an interleaved row).
template <typename Out, typename Convert>
void emitComponent(const uint16_t *row, int32_t first, int32_t step, int32_t count, Out *out,
                   int32_t outStep, Convert convert) {
    const uint16_t *in = row + first;
    for (int32_t c = 0; c < count; ++c) out[c * outStep] = convert(in[c * step]);
}

// The first component of a two-sample row: both samples of every pair.
template <typename Out, typename Convert>
void emitWideComponent(const uint16_t *row, int32_t pairSize, int32_t width, Out *out,
                       int32_t outStep, Convert convert) {
    for (int32_t c = 0; c < width; ++c)
        out[c * outStep] = convert(row[(c / 2) * pairSize + (c & 1)]);
}

// A 4:2:2 row of Y, Y, Cb, Cr pairs in frame order as full samples: Y, Cb,
// Cr for every pixel, each pair's Cb and Cr serving both its pixels.
void emitFullPairsScalar(const uint16_t *row, int32_t from, int32_t width, uint16_t mask,
                         int pointTransform, uint16_t *out) {
    for (int32_t c = from; c < width; ++c) {
        const uint16_t *pair = row + (c / 2) * 4;
        out[3 * c] = static_cast<uint16_t>((pair[c & 1] & mask) << pointTransform);
        out[3 * c + 1] = static_cast<uint16_t>((pair[2] & mask) << pointTransform);
        out[3 * c + 2] = static_cast<uint16_t>((pair[3] & mask) << pointTransform);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four pairs (eight pixels, 24 output samples) a step, by byte shuffles; steps
// stop while fewer than four whole pairs remain. Returns the pixels done.
[[gnu::target("ssse3")]] int32_t emitFullPairsSsse3(const uint16_t *row, int32_t width,
                                                    uint16_t mask, int pointTransform,
                                                    uint16_t *out) {
    const __m128i shift = _mm_cvtsi32_si128(pointTransform);
    const __m128i bits = _mm_set1_epi16(static_cast<int16_t>(mask));
    // Words of the first load (pairs 0 and 1: Y Y Cb Cr Y Y Cb Cr) and of the
    // second (pairs 2 and 3); -1 (0x80 bytes) leaves a word clear.
    auto words = [](int a, int b, int c, int d, int e, int f, int g, int h) {
        auto lo = [](int w) { return static_cast<char>(w < 0 ? -128 : 2 * w); };
        auto hi = [](int w) { return static_cast<char>(w < 0 ? -128 : 2 * w + 1); };
        return _mm_setr_epi8(lo(a), hi(a), lo(b), hi(b), lo(c), hi(c), lo(d), hi(d), lo(e), hi(e),
                             lo(f), hi(f), lo(g), hi(g), lo(h), hi(h));
    };
    const __m128i first = words(0, 2, 3, 1, 2, 3, 4, 6);
    const __m128i secondFromFirst = words(7, 5, 6, 7, -1, -1, -1, -1);
    const __m128i secondFromSecond = words(-1, -1, -1, -1, 0, 2, 3, 1);
    const __m128i third = words(2, 3, 4, 6, 7, 5, 6, 7);
    int32_t c = 0;
    for (; c + 8 <= width; c += 8) {
        const uint16_t *in = row + 2 * c;
        __m128i a = _mm_sll_epi16(
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)), bits), shift);
        __m128i b = _mm_sll_epi16(
            _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 8)), bits), shift);
        __m128i *to = reinterpret_cast<__m128i *>(out + 3 * c);
        _mm_storeu_si128(to, _mm_shuffle_epi8(a, first));
        _mm_storeu_si128(to + 1, _mm_or_si128(_mm_shuffle_epi8(a, secondFromFirst),
                                              _mm_shuffle_epi8(b, secondFromSecond)));
        _mm_storeu_si128(to + 2, _mm_shuffle_epi8(b, third));
    }
    return c;
}

#endif

void emitFullPairs(const uint16_t *row, int32_t width, uint16_t mask, int pointTransform,
                   uint16_t *out) {
    int32_t done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasSsse3()) done = emitFullPairsSsse3(row, width, mask, pointTransform, out);
#endif
    emitFullPairsScalar(row, done, width, mask, pointTransform, out);
}

void emitLegacyRow(DecoderContext &ctx, const uint16_t *row) {
    LosslessImageInfo &info = ctx.info;
    uint8_t *out = ctx.target.buffer +
                   static_cast<ptrdiff_t>(info.height - 1 - info.rowsWritten) * ctx.target.stride;
    const int pt = info.pointTransform;
    const int32_t width = info.width;
    const int32_t n = info.scanComponentCount;
    const bool colour = info.componentCount == 3;
    const auto toByte = [pt](uint16_t sample) { return outputByte(sample, pt); };
    switch (ctx.layout) {
        case RowLayout::Single:
            if (!colour) {
                if (info.scanFrameIndex[0] == 0) emitBytes(row, width, pt, out);
            } else {
                emitComponent(row, 0, 1, width, out + (2 - info.scanFrameIndex[0]), 3, toByte);
            }
            break;
        case RowLayout::Interleaved:
            if (colour && n == 3 && info.scanFrameIndex[0] == 0 && info.scanFrameIndex[1] == 1 &&
                info.scanFrameIndex[2] == 2) {
                emitBgrFromFrameOrder(row, width, pt, out);
                break;
            }
            for (int32_t j = 0; j < n; ++j) {
                int index = info.scanFrameIndex[j];
                if (colour) {
                    emitComponent(row, j, n, width, out + (2 - index), 3, toByte);
                } else if (index == 0) {
                    emitComponent(row, j, n, width, out, 1, toByte);
                }
            }
            break;
        case RowLayout::TwoSample:
            if (colour) {
                // The whole frame is in this scan (checked before the first
                // row): find Cb and Cr by their frame places.
                int cbAt = 0, crAt = 0;
                for (int32_t j = 1; j < n; ++j) {
                    if (info.scanFrameIndex[j] == 1) cbAt = j + 1;
                    if (info.scanFrameIndex[j] == 2) crAt = j + 1;
                }
                emitBgrFromYCbCrPairs(row, width, cbAt, crAt, pt, out);
            } else {
                emitWideComponent(row, n + 1, width, out, 1, toByte);
            }
            break;
    }
}

// Whether the scan holds every component of the frame, in the frame's order.
bool scanInFrameOrder(const LosslessImageInfo &info) {
    bool frameOrder = info.scanComponentCount == info.componentCount;
    for (int32_t j = 0; j < info.scanComponentCount; ++j) {
        frameOrder = frameOrder && info.scanFrameIndex[j] == j;
    }
    return frameOrder;
}

void emitFullRow(const DecoderContext &ctx, int32_t rowIndex, const uint16_t *row) {
    const LosslessImageInfo &info = ctx.info;
    uint16_t *out = reinterpret_cast<uint16_t *>(
        ctx.target.buffer + static_cast<ptrdiff_t>(rowIndex) * ctx.target.stride);
    const int pt = info.pointTransform;
    // Reconstruction is modulo 2^P: a sample of damaged data never exceeds
    // the precision.
    const uint16_t mask = static_cast<uint16_t>((1u << info.precision) - 1);
    const int32_t width = info.width;
    const int32_t n = info.scanComponentCount;
    const int32_t frameCount = info.componentCount;
    const auto shifted = [pt, mask](uint16_t sample) {
        return static_cast<uint16_t>((sample & mask) << pt);
    };
    if (ctx.halfWidth) {
        // Each sample of a half-width row serves both columns of its pair.
        for (int32_t j = 0; j < n; ++j) {
            uint16_t *place = out + info.scanFrameIndex[j];
            for (int32_t c = 0; c < width; ++c) {
                place[c * frameCount] = shifted(row[(c / 2) * n + j]);
            }
        }
        return;
    }
    const bool frameOrder = scanInFrameOrder(info);
    switch (ctx.layout) {
        case RowLayout::Single:
        case RowLayout::Interleaved:
            if (frameOrder) {
                emitShiftedSamples(row, width * n, mask, pt, out);
            } else {
                for (int32_t j = 0; j < n; ++j) {
                    emitComponent(row, j, n, width, out + info.scanFrameIndex[j], frameCount,
                                  shifted);
                }
            }
            break;
        case RowLayout::TwoSample: {
            if (frameOrder && n == 3) {
                emitFullPairs(row, width, mask, pt, out);
                break;
            }
            const int32_t pairSize = n + 1;
            emitWideComponent(row, pairSize, width, out, frameCount, shifted);
            // Every other component's sample serves both columns of its pair.
            for (int32_t j = 1; j < n; ++j) {
                uint16_t *place = out + info.scanFrameIndex[j];
                for (int32_t c = 0; c < width; ++c) {
                    place[c * frameCount] = shifted(row[(c / 2) * pairSize + 1 + j]);
                }
            }
            break;
        }
    }
}

}  // namespace

void emitRow(DecoderContext &ctx, const uint16_t *row) {
    switch (ctx.target.kind) {
        case OutputKind::LegacyBytes:
            emitLegacyRow(ctx, row);
            break;
        case OutputKind::FullSamples:
            emitFullRow(ctx, ctx.info.rowsWritten, row);
            break;
        case OutputKind::None:
            break;
    }
    ++ctx.info.rowsWritten;
}

void emitFullRowAt(const DecoderContext &ctx, int32_t rowIndex, const uint16_t *row) {
    emitFullRow(ctx, rowIndex, row);
}

}  // namespace zirconv::lossless
