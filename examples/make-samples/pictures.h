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

} // namespace samples
