// A small writer of lossless JPEG (ITU-T T.81, process 14: predictive,
// Huffman-coded, one scan, all components interleaved with sampling factors
// 1x1, no restart intervals, point transform 0) for the sample images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace samples {

struct LosslessPicture {
    int width = 0;
    int height = 0;
    int components = 1; // 1..4
    int precision = 8;  // 2..16 bits per sample
    std::vector<uint16_t> samples; // top-down, components interleaved per pixel
};

// Encodes `picture` with predictor `predictor` (1..7) and one Huffman table
// fitted to the data; `comment` (when not empty) goes into a COM segment.
std::vector<uint8_t> writeLosslessJpeg(const LosslessPicture &picture, int predictor,
                                       const std::string &comment);

} // namespace samples
