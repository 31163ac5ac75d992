// A decoded image held in the layout of the library's bottom-up entry points:
// image row 0 is the last buffer row, colour pixels are B,G,R, rows are
// packed (stride = width * components, which is also how the JPEG export
// tells the component count).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace convert {

struct BottomUpImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;  // bytes per pixel: 1 grey, 3 colour, 4 CMYK
    std::string comment;
    bool hasComment = false;
    std::vector<uint8_t> pixels;

    size_t stride() const { return static_cast<size_t>(width) * static_cast<size_t>(components); }

    // Sizes the buffer for the image; refuses sizes whose stride would not
    // fit the library's 32-bit argument or that would need absurd memory.
    bool allocate(uint32_t w, uint32_t h, int c, std::string &error) {
        const uint64_t limit = uint64_t(1) << 30;  // 1 GiB of pixels
        uint64_t rowBytes = uint64_t(w) * uint64_t(c);
        if (w == 0 || h == 0 || c <= 0 || rowBytes > INT32_MAX || rowBytes * h > limit) {
            error = "image of " + std::to_string(w) + "x" + std::to_string(h) + " with " +
                    std::to_string(c) + " components is too large for this program";
            return false;
        }
        // The size comes from the file's header: a lying header must end in
        // an error message, not in an uncaught exception.
        try {
            pixels.assign(static_cast<size_t>(rowBytes * h), 0);
        } catch (const std::bad_alloc &) {
            error = "not enough memory for an image of " + std::to_string(w) + "x" +
                    std::to_string(h) + " with " + std::to_string(c) + " components";
            return false;
        }
        width = w;
        height = h;
        components = c;
        return true;
    }

    uint8_t *imageRow(uint32_t row) { return pixels.data() + (height - 1 - row) * stride(); }
    const uint8_t *imageRow(uint32_t row) const {
        return pixels.data() + (height - 1 - row) * stride();
    }
};

// A lossless JPEG decoded at full precision: rows top-down, the components
// of a pixel side by side in frame order, one uint16_t per sample.
struct FullPrecisionImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    int precision = 0;  // significant bits of each sample
    std::vector<uint16_t> samples;

    size_t rowSamples() const {
        return static_cast<size_t>(width) * static_cast<size_t>(components);
    }
    const uint16_t *imageRow(uint32_t row) const { return samples.data() + row * rowSamples(); }
};

}  // namespace convert
