// A running sum is a prefix sum: within a vector, log2(lanes) shifted adds,
// then the sum of every vector before added to every lane. With AVX2 a
// vector holds sixteen samples in two halves that shift apart, so the low
// half's last value is added to the high half as one more step. The sum of
// the vectors before grows by each vector's own last prefix value, which
// needs nothing of the sum: from one vector to the next the only step that
// waits for the one before is an add, not the shuffles that broadcast a
// lane. Samples are kept to their bits on the way out alone: the low bits of
// a sum depend on the low bits of its terms only.
//
// Interleaved components take a prefix sum with a stride of their count G:
// shifts by G lanes and 2G lanes within a vector of eight, then every
// lane's component's sum so far, which lies in the vector before's last G
// lanes: as eight samples hold whole groups only where G is 2 or 4, the
// lane of each component there moves on from vector to vector, and one
// fixed shuffle takes lane 8 - G + i % G of the vector before into lane i.
//
// A 4:2:2 row of pairs [Y][Y][Cb][Cr] is the same with two groups a
// vector: within it, each right Y takes its left one, then the second
// group's samples take the first group's sums (its Y both the first
// group's right Y), and every lane the vector before's last sum of its
// component.
#include "lossless/decoder/running_sum.h"

#include "lossless/decoder/processor_features.h"
#include "lossless/predictors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <array>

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

template <int G>
void interleavedTail(const int16_t *d, int32_t x, int32_t samples, const int32_t *starts,
                     uint16_t *out) {
    for (; x < samples; ++x) {
        const int32_t left = x < G ? starts[x] : out[x - G];
        out[x] = reconstruct(left, d[x]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
template <int G>
[[gnu::target("ssse3")]] void interleavedSsse3(const int16_t *d, int32_t samples,
                                               const int32_t *starts, uint16_t *out) {
    alignas(16) std::array<int8_t, 16> pick{};
    alignas(16) std::array<int16_t, 8> first{};
    for (int i = 0; i < 8; ++i) {
        const int lane = 8 - G + i % G;
        pick[2 * i] = static_cast<int8_t>(2 * lane);
        pick[2 * i + 1] = static_cast<int8_t>(2 * lane + 1);
        first[i] = static_cast<int16_t>(starts[i % G]);
    }
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i *>(pick.data()));
    __m128i carry = _mm_load_si128(reinterpret_cast<const __m128i *>(first.data()));
    int32_t x = 0;
    for (; x + 8 <= samples; x += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + x));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 2 * G));
        if constexpr (G < 4) v = _mm_add_epi16(v, _mm_slli_si128(v, 4 * G));
        v = _mm_add_epi16(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), v);
        carry = _mm_shuffle_epi8(v, shuffle);
    }
    interleavedTail<G>(d, x, samples, starts, out);
}
#endif

template <int G>
void interleavedForThisProcessor(const int16_t *d, int32_t samples, const int32_t *starts,
                                 uint16_t *out) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasSsse3()) {
        interleavedSsse3<G>(d, samples, starts, out);
        return;
    }
#endif
    interleavedTail<G>(d, 0, samples, starts, out);
}

// The sample a 4:2:2 row's sample x is predicted from: the right Y of the
// pair before for a left Y, the left Y for a right Y, else the same
// component's sample one pair before.
void pairRowTail(const int16_t *d, int32_t x, int32_t samples, const int32_t *starts,
                 uint16_t *out) {
    for (; x < samples; ++x) {
        const int place = x % 4;
        int32_t left;
        if (place == 1) {
            left = out[x - 1];
        } else if (x < 4) {
            left = starts[place == 0 ? 0 : place - 1];
        } else {
            left = out[place == 0 ? x - 3 : x - 4];
        }
        out[x] = reconstruct(left, d[x]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("ssse3")]] void pairRowSsse3(const int16_t *d, int32_t samples, const int32_t *starts,
                                           uint16_t *out) {
    // Lanes: [Y Y Cb Cr Y Y Cb Cr].
    const __m128i rightY = _mm_setr_epi16(0, -1, 0, 0, 0, -1, 0, 0);
    const __m128i secondLeftY = _mm_setr_epi16(0, 0, 0, 0, -1, 0, 0, 0);
    const __m128i secondRest = _mm_setr_epi16(0, 0, 0, 0, 0, -1, -1, -1);
    // Lane i of the carry: the last Y (lane 5), Cb (6) or Cr (7) before.
    const __m128i lastOfEach =
        _mm_setr_epi8(10, 11, 10, 11, 12, 13, 14, 15, 10, 11, 10, 11, 12, 13, 14, 15);
    const int16_t y = static_cast<int16_t>(starts[0]), cb = static_cast<int16_t>(starts[1]),
                  cr = static_cast<int16_t>(starts[2]);
    __m128i carry = _mm_setr_epi16(y, y, cb, cr, y, y, cb, cr);
    int32_t x = 0;
    for (; x + 8 <= samples; x += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + x));
        v = _mm_add_epi16(v, _mm_and_si128(_mm_slli_si128(v, 2), rightY));
        const __m128i fromFirst = _mm_add_epi16(_mm_and_si128(_mm_slli_si128(v, 6), secondLeftY),
                                                _mm_and_si128(_mm_slli_si128(v, 8), secondRest));
        v = _mm_add_epi16(_mm_add_epi16(v, fromFirst), carry);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), v);
        carry = _mm_shuffle_epi8(v, lastOfEach);
    }
    pairRowTail(d, x, samples, starts, out);
}
#endif

}  // namespace

void runningSum(const int16_t *d, int32_t width, int32_t start, uint16_t *out) {
    runningSumForThisProcessor<false>(d, width, start, out, 0xFFFF, 0);
}

void runningSumStored(const int16_t *d, int32_t width, int32_t start, uint16_t *out, uint16_t mask,
                      int pt) {
    runningSumForThisProcessor<true>(d, width, start, out, mask, pt);
}

void interleavedRunningSum(const int16_t *d, int32_t samples, int groups, const int32_t *starts,
                           uint16_t *out) {
    switch (groups) {
        case 2:
            interleavedForThisProcessor<2>(d, samples, starts, out);
            break;
        case 3:
            interleavedForThisProcessor<3>(d, samples, starts, out);
            break;
        default:  // 4
            interleavedForThisProcessor<4>(d, samples, starts, out);
            break;
    }
}

void pairRowRunningSum(const int16_t *d, int32_t samples, const int32_t *starts, uint16_t *out) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (processorHasSsse3()) {
        pairRowSsse3(d, samples, starts, out);
        return;
    }
#endif
    pairRowTail(d, 0, samples, starts, out);
}

}  // namespace zirconv::lossless
