// Where an image row lives in a host's pixel buffer and how its colour
// pixels are ordered.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zirconv {

enum class PixelLayout : int32_t {
    TopDown = 0,   // image row 0 first, colour pixels R,G,B
    BottomUp = 1,  // image row 0 last, colour pixels B,G,R (a DIB's layout)
};

// Byte offset of image row `row` of `height` rows, rows `stride` bytes apart.
// Computed in 64 bits: height and stride are each within 32 bits, their
// product is not.
inline std::ptrdiff_t rowOffset(PixelLayout layout, uint32_t row, uint32_t height, int32_t stride) {
    uint32_t bufferRow = layout == PixelLayout::TopDown ? row : height - 1 - row;
    return static_cast<std::ptrdiff_t>(bufferRow) * stride;
}

// Writes `pixels` 3-byte pixels from `source` to `target` with the first and
// third byte of each exchanged (R,G,B <-> B,G,R).
void swapRedAndBlue(uint8_t *target, const uint8_t *source, size_t pixels);

}  // namespace zirconv
