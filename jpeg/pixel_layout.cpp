/*
 * Exchanges the outer bytes of 3-byte pixels; the saved first byte lets target and source be the
 * same row.
 */
#include "jpeg/pixel_layout.h"

namespace zirconv {

void swapRedAndBlue(uint8_t *target, const uint8_t *source, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, target += 3, source += 3) {
        uint8_t first = source[0];
        target[0] = source[2];
        target[1] = source[1];
        target[2] = first;
    }
}

}  // namespace zirconv
