// Row loops of the three-component legacy output (see colour_bytes.h).
#include "lossless/decoder/colour_bytes.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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

// Y of two pairs (words 0, 1, 4, 5) in the low half; 0x80 clears a byte.
inline __m128i lumaOrder() {
    return _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, -128, -128, -128, -128, -128, -128, -128, -128);
}

// A chroma word of two pairs (the word at `at` of each), each twice, in
// the low half.
inline __m128i chromaOrder(int at) {
    const char a = static_cast<char>(2 * at), b = static_cast<char>(2 * at + 8);
    return _mm_setr_epi8(a, static_cast<char>(a + 1), a, static_cast<char>(a + 1), b,
                         static_cast<char>(b + 1), b, static_cast<char>(b + 1), -128, -128, -128,
                         -128, -128, -128, -128, -128);
}

// From [B0..B7 G0..G7] and [R0..R7 ...]: B G R of pixels 0..4 and B5
// (`first`), then G5 R5 and pixels 6 and 7.
inline __m128i pixelsFromBlueGreen(bool first) {
    return first ? _mm_setr_epi8(0, 8, -128, 1, 9, -128, 2, 10, -128, 3, 11, -128, 4, 12, -128, 5)
                 : _mm_setr_epi8(13, -128, 6, 14, -128, 7, 15, -128, -128, -128, -128, -128, -128,
                                 -128, -128, -128);
}
inline __m128i pixelsFromRed(bool first) {
    return first ? _mm_setr_epi8(-128, -128, 0, -128, -128, 1, -128, -128, 2, -128, -128, 3, -128,
                                 -128, 4, -128)
                 : _mm_setr_epi8(-128, 5, -128, -128, 6, -128, -128, 7, -128, -128, -128, -128,
                                 -128, -128, -128, -128);
}

// min(a, b) = a - saturated(a - b), in unsigned lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i unsignedMin256(__m256i a, __m256i b) {
    return _mm256_sub_epi16(a, _mm256_subs_epu16(a, b));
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
    const __m128i yOrder = lumaOrder();
    const __m128i cbOrder = chromaOrder(cbAt), crOrder = chromaOrder(crAt);
    const __m128i firstFromBg = pixelsFromBlueGreen(true), firstFromR = pixelsFromRed(true);
    const __m128i restFromBg = pixelsFromBlueGreen(false), restFromR = pixelsFromRed(false);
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
        const __m128i luma =
            _mm_unpacklo_epi64(_mm_shuffle_epi8(luma0, yOrder), _mm_shuffle_epi8(luma1, yOrder));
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

// The same eight pairs (sixteen pixels) a step with AVX2: each half of the
// vectors takes four pairs as the loop above does, the low half pairs 0 to 3
// of the step and the high half pairs 4 to 7 (the loads are regrouped so),
// and each half's 24 bytes are stored in turn.
[[gnu::target("avx2")]] int32_t ycbcrPairsAvx2(const uint16_t *row, int32_t pairs, int cbAt,
                                               int crAt, int pointTransform, uint8_t *out) {
    const __m128i shift = _mm_cvtsi32_si128(pointTransform);
    const __m256i lumaLimit = _mm256_set1_epi16(static_cast<int16_t>((511 >> pointTransform) + 1));
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    const __m256i bias = _mm256_set1_epi16(128);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i byteMax = _mm256_set1_epi16(255);
    const __m256i lumaCap = _mm256_set1_epi16(512);
    const __m256i yOrder = _mm256_broadcastsi128_si256(lumaOrder());
    const __m256i cbOrder = _mm256_broadcastsi128_si256(chromaOrder(cbAt));
    const __m256i crOrder = _mm256_broadcastsi128_si256(chromaOrder(crAt));
    const __m256i firstFromBg = _mm256_broadcastsi128_si256(pixelsFromBlueGreen(true));
    const __m256i firstFromR = _mm256_broadcastsi128_si256(pixelsFromRed(true));
    const __m256i restFromBg = _mm256_broadcastsi128_si256(pixelsFromBlueGreen(false));
    const __m256i restFromR = _mm256_broadcastsi128_si256(pixelsFromRed(false));
    int32_t p = 0;
    for (; p + 8 <= pairs; p += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + 4 * p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + 4 * p + 16));
        // Pairs 0, 1 | 4, 5 and 2, 3 | 6, 7.
        const __m256i in0 = _mm256_permute2x128_si256(a, b, 0x20);
        const __m256i in1 = _mm256_permute2x128_si256(a, b, 0x31);
        const __m256i luma0 =
            unsignedMin256(_mm256_sll_epi16(unsignedMin256(in0, lumaLimit), shift), lumaCap);
        const __m256i luma1 =
            unsignedMin256(_mm256_sll_epi16(unsignedMin256(in1, lumaLimit), shift), lumaCap);
        const __m256i byte0 = _mm256_and_si256(_mm256_sll_epi16(in0, shift), lowByte);
        const __m256i byte1 = _mm256_and_si256(_mm256_sll_epi16(in1, shift), lowByte);
        const __m256i luma = _mm256_unpacklo_epi64(_mm256_shuffle_epi8(luma0, yOrder),
                                                   _mm256_shuffle_epi8(luma1, yOrder));
        const __m256i cb =
            _mm256_sub_epi16(_mm256_unpacklo_epi64(_mm256_shuffle_epi8(byte0, cbOrder),
                                                   _mm256_shuffle_epi8(byte1, cbOrder)),
                             bias);
        const __m256i cr =
            _mm256_sub_epi16(_mm256_unpacklo_epi64(_mm256_shuffle_epi8(byte0, crOrder),
                                                   _mm256_shuffle_epi8(byte1, crOrder)),
                             bias);
        const __m256i blueTerm = _mm256_sign_epi16(
            _mm256_mulhi_epu16(_mm256_abs_epi16(_mm256_slli_epi16(cb, 4)), _mm256_set1_epi16(7282)),
            cb);
        const __m256i redTerm = _mm256_sign_epi16(
            _mm256_mulhi_epu16(_mm256_abs_epi16(_mm256_slli_epi16(cr, 5)), _mm256_set1_epi16(2850)),
            cr);
        const __m256i blue =
            _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(luma, blueTerm), zero), byteMax);
        const __m256i red =
            _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(luma, redTerm), zero), byteMax);
        __m256i numerator = _mm256_slli_epi16(_mm256_min_epi16(luma, byteMax), 7);
        numerator = _mm256_sub_epi16(numerator, _mm256_mullo_epi16(red, _mm256_set1_epi16(39)));
        numerator = _mm256_sub_epi16(numerator, _mm256_mullo_epi16(blue, _mm256_set1_epi16(14)));
        numerator =
            _mm256_min_epi16(_mm256_max_epi16(numerator, zero), _mm256_set1_epi16(75 * 255));
        const __m256i green =
            _mm256_srli_epi16(_mm256_mulhi_epu16(numerator, _mm256_set1_epi16(27963)), 5);
        const __m256i blueGreen = _mm256_packus_epi16(blue, green);
        const __m256i reds = _mm256_packus_epi16(red, red);
        const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, firstFromBg),
                                              _mm256_shuffle_epi8(reds, firstFromR));
        const __m256i rest = _mm256_or_si256(_mm256_shuffle_epi8(blueGreen, restFromBg),
                                             _mm256_shuffle_epi8(reds, restFromR));
        uint8_t *to = out + 6 * p;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm256_castsi256_si128(first));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to + 16), _mm256_castsi256_si128(rest));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 24), _mm256_extracti128_si256(first, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to + 40), _mm256_extracti128_si256(rest, 1));
    }
    _mm256_zeroupper();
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
    if (processorHasAvx2()) p = ycbcrPairsAvx2(row, pairs, cbAt, crAt, pointTransform, out);
    if (processorHasSsse3()) {
        p += ycbcrPairsSsse3(row + 4 * p, pairs - p, cbAt, crAt, pointTransform, out + 6 * p);
    }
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
