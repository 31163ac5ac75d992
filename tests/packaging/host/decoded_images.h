// The same image as the library imports it and as a converted file holds it,
// both brought to top-down rows with colour as R,G,B for comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host_test {

struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;          // 1 or 3
    std::vector<uint8_t> bytes;  // top-down, R,G,B
    std::string comment;
};

// A TIFF page read with libtiff directly (8-bit grey or RGB pages only).
Pixels readTiffPage(const std::string &path, int page = 0);

// A lossless JPEG through ZirConv_LosslessJPEG_Import_FromStream, with the
// size from its frame header.
Pixels importLossless(const std::string &path);

// A JPEG through ZirConv_JPEG_Import_FromStream (bottom-up, with comment).
Pixels importJpeg(const std::string &path);

// Turns a bottom-up buffer (colour as B,G,R) into top-down R,G,B.
Pixels fromBottomUp(uint32_t width, uint32_t height, int components,
                    const std::vector<uint8_t> &bottomUp);

// A full-precision image: top-down, components side by side, 16 bits each.
struct Samples16 {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    std::vector<uint16_t> samples;
    bool operator==(const Samples16 &other) const {
        return width == other.width && height == other.height && components == other.components &&
               samples == other.samples;
    }
};

// A 16-bit TIFF page (from 0) read with libtiff directly.
Samples16 readTiffPage16(const std::string &path, int page = 0);

// A lossless JPEG through ZirConv_LosslessJPEG_Decode16_FromMemory, sized by
// ZirConv_LosslessJPEG_ReadInfo_FromMemory.
Samples16 decodeLosslessFull(const std::string &path);

// Largest difference of any byte; images of different shape give 256.
int largestDifference(const Pixels &a, const Pixels &b);

}  // namespace host_test
