// The test picture of the JPEG benchmarks: a 12-megapixel colour image with
// smooth gradients and fine texture, so that neither the entropy coder nor
// the transforms get an unrealistically easy time.
#pragma once

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdio>
#include <vector>

namespace zirconv_bench {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kQuality = 90;

// Top-down R,G,B rows, 3 * kWidth bytes apart.
inline std::vector<uint8_t> makeRgbPicture() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t *p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 3];
            int grain = static_cast<int>(noise >> 28);
            p[0] = static_cast<uint8_t>((x * 255 / kWidth + grain) & 0xFF);
            p[1] = static_cast<uint8_t>((y * 255 / kHeight + ((x / 37 + y / 29) & 1) * 40) & 0xFF);
            p[2] = static_cast<uint8_t>(((x ^ y) >> 3) + grain);
        }
    }
    return pixels;
}

// The same picture bottom-up with B,G,R pixels.
inline std::vector<uint8_t> toBottomUpBgr(const std::vector<uint8_t> &rgb) {
    std::vector<uint8_t> bgr(rgb.size());
    const size_t stride = static_cast<size_t>(kWidth) * 3;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t *s = &rgb[static_cast<size_t>(y) * stride];
        uint8_t *d = &bgr[static_cast<size_t>(kHeight - 1 - y) * stride];
        for (int x = 0; x < kWidth; ++x) {
            d[3 * x] = s[3 * x + 2];
            d[3 * x + 1] = s[3 * x + 1];
            d[3 * x + 2] = s[3 * x];
        }
    }
    return bgr;
}

// The picture encoded by libjpeg with its defaults at kQuality.
inline std::vector<uint8_t> encodePicture(const std::vector<uint8_t> &rgb) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row =
            const_cast<uint8_t *>(&rgb[static_cast<size_t>(c.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> jpeg(out, out + outSize);
    free(out);
    return jpeg;
}

}  // namespace zirconv_bench
