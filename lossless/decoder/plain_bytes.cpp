#include "lossless/decoder/plain_bytes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zirconv::lossless {

// A 0xFF in coded data is followed by 0x00 (a data byte 0xFF) or by a
// marker's code. Random-looking data has a 0xFF in about one sixteen-byte
// block in sixteen, so most blocks are copied whole after one compare; a
// block with one is copied up to and including its first 0xFF.
size_t copyPlainBytes(const uint8_t *from, size_t limit, uint8_t *to, uint64_t outBase,
                      std::vector<uint64_t> &stuffed, size_t &written) {
    size_t read = 0, out = 0;
#if defined(__SSE2__)
    const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
    // The byte after a block's 0xFF is read too.
    while (read + 17 <= limit) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + read));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + out), v);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ff)));
        if (__builtin_expect(mask == 0, 1)) {
            read += 16;
            out += 16;
            continue;
        }
        const size_t first = static_cast<size_t>(__builtin_ctz(mask));
        if (from[read + first + 1] != 0) {
            read += first;
            out += first;
            break;
        }
        stuffed.push_back(outBase + out + first);
        read += first + 2;
        out += first + 1;
    }
#else
    (void)from;
    (void)limit;
    (void)to;
    (void)outBase;
    (void)stuffed;
#endif
    written = out;
    return read;
}

}  // namespace zirconv::lossless
