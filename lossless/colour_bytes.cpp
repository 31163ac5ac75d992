// Row loops of the three-component legacy output (see colour_bytes.h).
#include "lossless/colour_bytes.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#endif

namespace zirconv::lossless {

namespace {

// The cast keeps the low eight bits and does not saturate: 200 shifted by 1 is 400, which comes
// out as 144.
inline uint8_t outputByte(uint16_t sample, int pointTransform) {
    return static_cast<uint8_t>(sample << pointTransform);
}

// `from` is a pixel index, so this can do a whole row or finish one where the vector loop stopped.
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
    // Width 11 takes steps at 0 and 5 and returns 10, leaving one pixel to the scalar loop; a
    // width below 6 takes no step.
    for (; c + 6 <= width; c += 5) {
        const uint16_t *in = row + 3 * c;
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 8));
        // The mask must come before the pack, which saturates: 400 would become 255 there, while
        // the scalar loop gives 144.
        first = _mm_and_si128(_mm_sll_epi16(first, shift), lowByte);
        second = _mm_and_si128(_mm_sll_epi16(second, shift), lowByte);
        __m128i bytes = _mm_shuffle_epi8(_mm_packus_epi16(first, second), order);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * c), bytes);
    }
    return c;
}

// The vector loop is compiled for SSSE3 whatever the rest of the build targets, so the processor
// is asked at run time, once.
bool processorHasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

}  // namespace

void emitBgrFromFrameOrder(const uint16_t *row, int32_t width, int pointTransform, uint8_t *out) {
    int32_t done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasSsse3()) done = reverseTriplesSsse3(row, width, pointTransform, out);
#endif
    // Takes the pixels from `done` on, which is the whole row when no vector step ran.
    reverseTriples(row, done, width, pointTransform, out);
}

// Each group of four samples holds two lumas at 0 and 1 and one chroma pair, at `cbAt` and `crAt`,
// that both pixels share; it becomes six output bytes.
void emitBgrFromYCbCrPairs(const uint16_t *row, int32_t width, int cbAt, int crAt,
                           int pointTransform, uint8_t *out) {
    const int32_t pairs = width / 2;
    for (int32_t p = 0; p < pairs; ++p) {
        const uint16_t *pair = row + 4 * p;
        // Reducing the chroma sample to a byte keeps the table index within 0..255.
        int blueTerm = kColourTables.blueTerm[outputByte(pair[cbAt], pointTransform)];
        int redTerm = kColourTables.redTerm[outputByte(pair[crAt], pointTransform)];
        writeBgrPixel(cappedLuma(pair[0], pointTransform), blueTerm, redTerm, out + 6 * p);
        writeBgrPixel(cappedLuma(pair[1], pointTransform), blueTerm, redTerm, out + 6 * p + 3);
    }
    // An odd last pixel still has its own group with chroma, whose second luma is ignored: at
    // width 5 it is read from sample 8 on and written at byte 12.
    if (width % 2 != 0) {
        const uint16_t *pair = row + 4 * pairs;
        int blueTerm = kColourTables.blueTerm[outputByte(pair[cbAt], pointTransform)];
        int redTerm = kColourTables.redTerm[outputByte(pair[crAt], pointTransform)];
        writeBgrPixel(cappedLuma(pair[0], pointTransform), blueTerm, redTerm, out + 6 * pairs);
    }
}

}  // namespace zirconv::lossless
