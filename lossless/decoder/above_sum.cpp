/*
 * Adds a row of signed differences to the row above, eight samples at a time with SSE2, one at a
 * time otherwise.
 */
#include "lossless/decoder/above_sum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zirconv::lossless {

void addAbove(const int16_t *d, const uint16_t *above, uint16_t *out, int32_t n) {
    int32_t x = 0;
#if defined(__SSE2__)
    for (; x + 8 <= n; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + x));
        // Wraps rather than saturates, matching the scalar cast: -1 + 0 stores 65535 either way.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_add_epi16(v, b));
    }
#endif
    // With SSE2, n = 19 leaves samples 16 to 18 for here.
    for (; x < n; ++x) out[x] = static_cast<uint16_t>(d[x] + above[x]);
}

}  // namespace zirconv::lossless
