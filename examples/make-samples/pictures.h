// Synthetic pictures for the sample images: computed, so the project owns
// every pixel it ships.
#pragma once

#include <cstdint>
#include <vector>

namespace samples {

// Top-down R,G,B: sky, sun, hills and a checkered field.
std::vector<uint8_t> landscape(int width, int height);

// Top-down grey, 0..255: concentric rings over a diagonal ramp.
std::vector<uint8_t> rings(int width, int height);

// Top-down 12-bit grey, 0..4095, like a CT slice: air around an ellipse of
// soft tissue with darker cavities, a dense shell and a few brighter spots,
// with a little noise. It spans the whole range, as real CT data does.
std::vector<uint16_t> phantom(int width, int height);

}  // namespace samples
