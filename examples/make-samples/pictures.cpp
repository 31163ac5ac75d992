/*
 * Computes the sample pictures pixel by pixel from formulas in the coordinates and, for one of
 * them, a fixed noise sequence, so a picture depends on nothing but its size. Values are built up
 * in layers, a later one painting over or adding to an earlier one. The result is then rounded and
 * limited to its range and stored row by row.
 */
#include "pictures.h"

#include <cmath>

namespace samples {

namespace {

// Adding 0.5 before the cast rounds to nearest. The limits are needed because casting an
// out-of-range double is undefined.
uint8_t clampByte(double v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
}

}  // namespace

std::vector<uint8_t> landscape(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const double sunX = width * 0.72, sunY = height * 0.28, sunR = height * 0.13;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double fx = double(x) / width, fy = double(y) / height;
            double r = 70 + 110 * fy, g = 130 + 90 * fy, b = 235 - 40 * fy;  // sky
            double d = std::hypot(x - sunX, y - sunY);
            if (d < sunR) {
                r = 255, g = 215, b = 60;
            } else if (d < sunR * 1.6) {
                // glow falls from 1 at the sun's rim to 0 at 1.6 radii. At 1.3 radii it is 0.5, so
                // red and green move 30% of the way to 255 and 230.
                double glow = 1 - (d - sunR) / (sunR * 0.6);
                r += (255 - r) * glow * 0.6, g += (230 - g) * glow * 0.6;
            }
            double hill1 = 0.62 + 0.08 * std::sin(fx * 6.0 + 0.5);
            double hill2 = 0.74 + 0.05 * std::sin(fx * 11.0 + 2.0);
            // fy grows downwards, so a value above the hill line lies below it in the picture. The
            // field is tested last and paints over the hill.
            if (fy > hill1) r = 60 + 40 * fx, g = 140 - 30 * fy, b = 70;
            if (fy > hill2) {
                bool light = ((x / 12) + (y / 8)) % 2 == 0;
                r = light ? 200 : 160, g = light ? 170 : 120, b = light ? 60 : 40;
            }
            uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = clampByte(r), p[1] = clampByte(g), p[2] = clampByte(b);
        }
    }
    return rgb;
}

std::vector<uint8_t> rings(int width, int height) {
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
    const double cx = width / 2.0, cy = height / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double d = std::hypot(x - cx, y - cy);
            double ramp = 255.0 * (x + y) / (width + height);
            double ring = 0.5 + 0.5 * std::cos(d / 3.0);
            // The ramp gives at most about 140 and the ring 115, so the sum just reaches 255.
            grey[static_cast<size_t>(y) * width + x] = clampByte(ramp * 0.55 + ring * 115);
        }
    }
    return grey;
}

std::vector<uint16_t> phantom(int width, int height) {
    std::vector<uint16_t> slice(static_cast<size_t>(width) * height);
    const double cx = width / 2.0, cy = height / 2.0;
    const double rx = width * 0.42, ry = height * 0.46;
    uint32_t noise = 12345;  // a fixed sequence: the sample must not change between builds
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // u and v reach 1 at the ellipse's edge along their axes, so r < 1 is inside at any
            // picture size.
            double u = (x - cx) / rx, v = (y - cy) / ry;
            double r = std::sqrt(u * u + v * v);
            double value = 0.0;  // air
            if (r < 1.0) {
                value = r > 0.9 ? 3400.0 + 600.0 * (1.0 - std::fabs(r - 0.95) / 0.05)     // shell
                                : 1040.0 + 60.0 * std::cos(u * 9.0) * std::sin(v * 7.0);  // tissue
                double cavityLeft = std::hypot(u + 0.25, (v + 0.05) * 0.6);
                double cavityRight = std::hypot(u - 0.25, (v + 0.05) * 0.6);
                if (r <= 0.9 && (cavityLeft < 0.12 || cavityRight < 0.12)) value = 880.0;
                if (std::hypot(u - 0.3, v - 0.45) < 0.05) value = 2600.0;  // a bright spot
                // The sequence advances only for pixels inside the ellipse, so a change of shape
                // or scan order shifts the noise that follows. The top four bits, 0..15, become
                // -7.5..7.5, centred on zero.
                noise = noise * 1664525u + 1013904223u;
                value += static_cast<double>(noise >> 28) - 7.5;
            }
            // Set after the noise, so the metal stays at exactly 4095.
            if (std::hypot(u + 0.5, v - 0.5) < 0.04) value = 4095.0;  // metal: the top of the range
            long level = std::lround(value);
            slice[static_cast<size_t>(y) * width + x] =
                static_cast<uint16_t>(level < 0      ? 0
                                      : level > 4095 ? 4095
                                                     : level);
        }
    }
    return slice;
}

}  // namespace samples
