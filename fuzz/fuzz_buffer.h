// Destination buffers for the fuzz targets: exactly as large as the image the
// input claims, so that AddressSanitizer reports any byte written outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zirconv_fuzz {

// Images larger than this are not decoded: they say nothing new and would
// only make the fuzzer slow.
constexpr size_t kMaxImageBytes = 16u << 20;

struct ImageBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    int32_t stride = 0;
};

// Allocates height rows of rowBytes bytes with no padding; empty when the
// image is too large or has no rows.
inline ImageBuffer makeImageBuffer(size_t rowBytes, size_t height) {
    ImageBuffer b;
    if (rowBytes == 0 || height == 0 || rowBytes > kMaxImageBytes / height) return b;
    b.size = rowBytes * height;
    b.bytes.reset(new uint8_t[b.size]);
    b.stride = static_cast<int32_t>(rowBytes);
    return b;
}

}  // namespace zirconv_fuzz
