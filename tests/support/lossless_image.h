// Source images for the test encoder of lossless JPEG streams: one plane of
// unsigned samples per component, each plane as wide as its horizontal
// sampling factor makes it (vertical sampling is always 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zirconv_test {

struct LosslessPlane {
    int id = 0;  // component identifier written to the frame and scan headers
    int h = 1;   // horizontal sampling factor, 1 to 4
    int width = 0;
    int height = 0;
    std::vector<uint16_t> samples;  // row after row, width * height

    uint16_t &at(int x, int y) { return samples[static_cast<size_t>(y) * width + x]; }
    uint16_t at(int x, int y) const { return samples[static_cast<size_t>(y) * width + x]; }
};

struct LosslessImage {
    int width = 0;   // frame width X
    int height = 0;  // frame height Y
    int precision = 8;
    std::vector<LosslessPlane> components;

    // An all-zero image of componentCount components with ids 1, 2, ...; the
    // first component has sampling factor hFirst, the others 1.
    static LosslessImage blank(int width, int height, int precision, int componentCount,
                               int hFirst = 1);

    int maxH() const;
    // Samples per line of component i: ceil(width * h / maxH).
    int planeWidth(size_t i) const;
    // Sample values must stay below 2^precision.
    uint16_t maxSample() const { return static_cast<uint16_t>((1u << precision) - 1); }
};

}  // namespace zirconv_test
