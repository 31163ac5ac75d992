// Row loops of the three-component legacy output (see colour_bytes.h).
#include "lossless/decoder/colour_bytes.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#endif

#include "lossless/decoder/processor_features.h"

namespace zirconv::lossless {

namespace {

inline uint8_t outputByte(uint16_t sample, int pointTransform) {
    return static_cast<uint8_t>(sample << pointTransform);
}

void reverseTriples(const uint16_t *row, int32_t from, int32_t width, int pointTransform,
                    uint8_t *out) {
    for (int32_t c = from; c < width; ++c) {
        const uint16_t *pixel = row + 3 * c;
        out[3 * c] = outputByte(pixel[2], pointTransform);
        out[3 * c + 1] = outputByte(pixel[1], pointTransform);
        out[3 * c + 2] = outputByte(pixel[0], pointTransform);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Five pixels per step: sixteen samples reduced to bytes, the first fifteen
// reordered within each pixel by one byte shuffle and all sixteen stored; the
// sixteenth byte is overwritten by the next step. Steps stop while six pixels
// remain, so neither the reads nor the writes pass the row's end.
[[gnu::target("ssse3")]] int32_t reverseTriplesSsse3(const uint16_t *row, int32_t width,
                                                     int pointTransform, uint8_t *out) {
    const __m128i shift = _mm_cvtsi32_si128(pointTransform);
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int32_t c = 0;
    for (; c + 6 <= width; c += 5) {
        const uint16_t *in = row + 3 * c;
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 8));
        first = _mm_and_si128(_mm_sll_epi16(first, shift), lowByte);
        second = _mm_and_si128(_mm_sll_epi16(second, shift), lowByte);
        __m128i bytes = _mm_shuffle_epi8(_mm_packus_epi16(first, second), order);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * c), bytes);
    }
    return c;
}

// Four pairs (eight pixels) per step, in 16-bit lanes, with the same
// results as writeBgrPixel:
// - Y is capped at 512 rather than 511: from 483 up every byte is 255 either
//   way. The sample is capped at (511 >> pt) + 1 before the shift, so that
//   the shift cannot wrap, and the shifted value at 512 after it.
// - The Cb and Cr terms divide by 9 and 23 (128 / 72 = 16 / 9, 128 / 92 =
//   32 / 23) through a multiply by a rounded-up reciprocal, on the
//   magnitude, the sign put back after: truncation toward zero. For the
//   magnitudes met (16 |d| up to 2048, 32 |d| up to 4096) the excess of the
//   reciprocal stays below the gap of any quotient to the next integer.
// - G: Y from 255 up already gives a numerator of at least 75 * 255, so Y is
//   capped at 255 there, which keeps 128 * Y in a signed 16-bit lane.
// Steps stop while fewer than four whole pairs remain, so reads stay in the
// row and writes, 24 bytes a step, within its output.
[[gnu::target("ssse3")]] int32_t ycbcrPairsSsse3(const uint16_t *row, int32_t pairs, int cbAt,
                                                 int crAt, int pointTransform, uint8_t *out) {
    const __m128i shift = _mm_cvtsi32_si128(pointTransform);
    const __m128i lumaLimit = _mm_set1_epi16(static_cast<int16_t>((511 >> pointTransform) + 1));
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i zero = _mm_setzero_si128();
    const __m128i byteMax = _mm_set1_epi16(255);
    const __m128i lumaCap = _mm_set1_epi16(512);
    // Y of two pairs: words 0, 1, 4, 5; a chroma word of two pairs, each
    // twice; 0x80 clears a byte.
    const __m128i lumaOrder =
        _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, -128, -128, -128, -128, -128, -128, -128, -128);
    auto chromaOrder = [](int at) {
        const char a = static_cast<char>(2 * at), b = static_cast<char>(2 * at + 8);
        return _mm_setr_epi8(a, static_cast<char>(a + 1), a, static_cast<char>(a + 1), b,
                             static_cast<char>(b + 1), b, static_cast<char>(b + 1), -128, -128,
                             -128, -128, -128, -128, -128, -128);
    };
    const __m128i cbOrder = chromaOrder(cbAt), crOrder = chromaOrder(crAt);
    // From [B0..B7 G0..G7] and [R0..R7 ...]: B G R of pixels 0..4 and B5,
    // then G5 R5 and pixels 6 and 7.
    const __m128i firstFromBg =
        _mm_setr_epi8(0, 8, -128, 1, 9, -128, 2, 10, -128, 3, 11, -128, 4, 12, -128, 5);
    const __m128i firstFromR = _mm_setr_epi8(-128, -128, 0, -128, -128, 1, -128, -128, 2, -128,
                                             -128, 3, -128, -128, 4, -128);
    const __m128i restFromBg = _mm_setr_epi8(13, -128, 6, 14, -128, 7, 15, -128, -128, -128, -128,
                                             -128, -128, -128, -128, -128);
    const __m128i restFromR = _mm_setr_epi8(-128, 5, -128, -128, 6, -128, -128, 7, -128, -128, -128,
                                            -128, -128, -128, -128, -128);
    int32_t p = 0;
    for (; p + 4 <= pairs; p += 4) {
        const __m128i in0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 4 * p));
        const __m128i in1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 4 * p + 8));
        // min(a, b) = a - saturated(a - b), in unsigned lanes.
        auto unsignedMin = [](__m128i a, __m128i b) {
            return _mm_sub_epi16(a, _mm_subs_epu16(a, b));
        };
        const __m128i luma0 =
            unsignedMin(_mm_sll_epi16(unsignedMin(in0, lumaLimit), shift), lumaCap);
        const __m128i luma1 =
            unsignedMin(_mm_sll_epi16(unsignedMin(in1, lumaLimit), shift), lumaCap);
        const __m128i byte0 = _mm_and_si128(_mm_sll_epi16(in0, shift), lowByte);
        const __m128i byte1 = _mm_and_si128(_mm_sll_epi16(in1, shift), lowByte);
        const __m128i luma = _mm_unpacklo_epi64(_mm_shuffle_epi8(luma0, lumaOrder),
                                                _mm_shuffle_epi8(luma1, lumaOrder));
        const __m128i cb = _mm_sub_epi16(
            _mm_unpacklo_epi64(_mm_shuffle_epi8(byte0, cbOrder), _mm_shuffle_epi8(byte1, cbOrder)),
            bias);
        const __m128i cr = _mm_sub_epi16(
            _mm_unpacklo_epi64(_mm_shuffle_epi8(byte0, crOrder), _mm_shuffle_epi8(byte1, crOrder)),
            bias);
        const __m128i blueTerm = _mm_sign_epi16(
            _mm_mulhi_epu16(_mm_abs_epi16(_mm_slli_epi16(cb, 4)), _mm_set1_epi16(7282)), cb);
        const __m128i redTerm = _mm_sign_epi16(
            _mm_mulhi_epu16(_mm_abs_epi16(_mm_slli_epi16(cr, 5)), _mm_set1_epi16(2850)), cr);
        const __m128i blue =
            _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(luma, blueTerm), zero), byteMax);
        const __m128i red =
            _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(luma, redTerm), zero), byteMax);
        __m128i numerator = _mm_slli_epi16(_mm_min_epi16(luma, byteMax), 7);
        numerator = _mm_sub_epi16(numerator, _mm_mullo_epi16(red, _mm_set1_epi16(39)));
        numerator = _mm_sub_epi16(numerator, _mm_mullo_epi16(blue, _mm_set1_epi16(14)));
        numerator = _mm_min_epi16(_mm_max_epi16(numerator, zero), _mm_set1_epi16(75 * 255));
        const __m128i green = _mm_srli_epi16(_mm_mulhi_epu16(numerator, _mm_set1_epi16(27963)), 5);
        const __m128i blueGreen = _mm_packus_epi16(blue, green);
        const __m128i reds = _mm_packus_epi16(red, red);
        const __m128i first = _mm_or_si128(_mm_shuffle_epi8(blueGreen, firstFromBg),
                                           _mm_shuffle_epi8(reds, firstFromR));
        const __m128i rest = _mm_or_si128(_mm_shuffle_epi8(blueGreen, restFromBg),
                                          _mm_shuffle_epi8(reds, restFromR));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 6 * p), first);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 6 * p + 16), rest);
    }
    return p;
}

#endif

}  // namespace

void emitBgrFromFrameOrder(const uint16_t *row, int32_t width, int pointTransform, uint8_t *out) {
    int32_t done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasSsse3()) done = reverseTriplesSsse3(row, width, pointTransform, out);
#endif
    reverseTriples(row, done, width, pointTransform, out);
}

void emitBgrFromYCbCrPairs(const uint16_t *row, int32_t width, int cbAt, int crAt,
                           int pointTransform, uint8_t *out) {
    const int32_t pairs = width / 2;
    int32_t p = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasSsse3()) p = ycbcrPairsSsse3(row, pairs, cbAt, crAt, pointTransform, out);
#endif
    for (; p < pairs; ++p) {
        const uint16_t *pair = row + 4 * p;
        int blueTerm = kColourTables.blueTerm[outputByte(pair[cbAt], pointTransform)];
        int redTerm = kColourTables.redTerm[outputByte(pair[crAt], pointTransform)];
        writeBgrPixel(cappedLuma(pair[0], pointTransform), blueTerm, redTerm, out + 6 * p);
        writeBgrPixel(cappedLuma(pair[1], pointTransform), blueTerm, redTerm, out + 6 * p + 3);
    }
    if (width % 2 != 0) {
        const uint16_t *pair = row + 4 * pairs;
        int blueTerm = kColourTables.blueTerm[outputByte(pair[cbAt], pointTransform)];
        int redTerm = kColourTables.redTerm[outputByte(pair[crAt], pointTransform)];
        writeBgrPixel(cappedLuma(pair[0], pointTransform), blueTerm, redTerm, out + 6 * pairs);
    }
}

}  // namespace zirconv::lossless
