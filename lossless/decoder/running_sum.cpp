// A running sum is a prefix sum: within a vector, log2(lanes) shifted adds,
// then the sum of every vector before added to every lane. With AVX2 a
// vector holds sixteen samples in two halves that shift apart, so the low
// half's last value is added to the high half as one more step. The sum of
// the vectors before grows by each vector's own last prefix value, which
// needs nothing of the sum: from one vector to the next the only step that
// waits for the one before is an add, not the shuffles that broadcast a
// lane. Samples are kept to their bits on the way out alone: the low bits of
// a sum depend on the low bits of its terms only.
#include "lossless/decoder/running_sum.h"

#include "lossless/decoder/processor_features.h"
#include "lossless/predictors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace zirconv::lossless {

namespace {

template <bool Stored>
int32_t runningSumTail(const int16_t *d, int32_t x, int32_t width, int32_t start, uint16_t *out,
                       uint16_t mask, int pt) {
    for (; x < width; ++x) {
        start = reconstruct(start, d[x]);
        if constexpr (Stored) start &= mask;
        out[x] = static_cast<uint16_t>(start << pt);
    }
    return start;
}

template <bool Stored>
void runningSumSse2(const int16_t *d, int32_t width, int32_t start, uint16_t *out, uint16_t mask,
                    int pt) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(mask));
    const __m128i shift = _mm_cvtsi32_si128(pt);
    __m128i carry = _mm_set1_epi16(static_cast<int16_t>(start));
    for (; x + 8 <= width; x += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + x));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
        const __m128i last = _mm_shufflehi_epi16(v, 0xFF);
        v = _mm_add_epi16(v, carry);
        if constexpr (Stored) {
            v = _mm_and_si128(v, keep);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_sll_epi16(v, shift));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), v);
        }
        carry = _mm_add_epi16(carry, _mm_unpackhi_epi64(last, last));
    }
    if (x > 0) start = _mm_extract_epi16(carry, 0);
#endif
    runningSumTail<Stored>(d, x, width, start, out, mask, pt);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <bool Stored>
[[gnu::target("avx2")]] void runningSumAvx2(const int16_t *d, int32_t width, int32_t start,
                                            uint16_t *out, uint16_t mask, int pt) {
    int32_t x = 0;
    const __m256i keep = _mm256_set1_epi16(static_cast<int16_t>(mask));
    const __m128i shift = _mm_cvtsi32_si128(pt);
    __m256i carry = _mm256_set1_epi16(static_cast<int16_t>(start));
    for (; x + 16 <= width; x += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + x));
        v = _mm256_add_epi16(v, _mm256_slli_si256(v, 2));
        v = _mm256_add_epi16(v, _mm256_slli_si256(v, 4));
        v = _mm256_add_epi16(v, _mm256_slli_si256(v, 8));
        // Each half's last value in every lane of that half; the low half's
        // goes to the high half.
        __m256i last = _mm256_shufflehi_epi16(v, 0xFF);
        last = _mm256_unpackhi_epi64(last, last);
        v = _mm256_add_epi16(v, _mm256_permute2x128_si256(last, last, 0x08));
        // The vector's own sum, its last lane, in every lane.
        const __m256i own = _mm256_shufflehi_epi16(v, 0xFF);
        const __m256i whole = _mm256_unpackhi_epi64(own, own);
        v = _mm256_add_epi16(v, carry);
        if constexpr (Stored) {
            v = _mm256_and_si256(v, keep);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm256_sll_epi16(v, shift));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), v);
        }
        carry = _mm256_add_epi16(carry, _mm256_permute2x128_si256(whole, whole, 0x11));
    }
    if (x > 0) start = _mm256_extract_epi16(carry, 0);
    // The upper halves of the vector registers are cleared before any SSE
    // code runs again: left set, they slow every SSE instruction after
    // this call on some processors.
    _mm256_zeroupper();
    runningSumTail<Stored>(d, x, width, start, out, mask, pt);
}
#endif

template <bool Stored>
void runningSumForThisProcessor(const int16_t *d, int32_t width, int32_t start, uint16_t *out,
                                uint16_t mask, int pt) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasAvx2()) {
        runningSumAvx2<Stored>(d, width, start, out, mask, pt);
        return;
    }
#endif
    runningSumSse2<Stored>(d, width, start, out, mask, pt);
}

}  // namespace

void runningSum(const int16_t *d, int32_t width, int32_t start, uint16_t *out) {
    runningSumForThisProcessor<false>(d, width, start, out, 0xFFFF, 0);
}

void runningSumStored(const int16_t *d, int32_t width, int32_t start, uint16_t *out, uint16_t mask,
                      int pt) {
    runningSumForThisProcessor<true>(d, width, start, out, mask, pt);
}

}  // namespace zirconv::lossless
