/*
 * Computes a * b / c through a 64-bit product, rounding halves away from zero; -1 stands for a
 * zero divisor or an overflow.
 */
#include "platform/mul_div.h"

namespace zirconv::platform {

int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    int64_t product = static_cast<int64_t>(a) * b;
    bool negative = (product < 0) != (c < 0);
    uint64_t p = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
    uint64_t d =
        c < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
    // Adding half the divisor rounds to nearest: 7 * 1 / 2 becomes (7 + 1) / 2 = 4.
    uint64_t q = (p + d / 2) / d;
    if (q > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return -1;
    return negative ? static_cast<int32_t>(0 - static_cast<int64_t>(q)) : static_cast<int32_t>(q);
}

}  // namespace zirconv::platform
