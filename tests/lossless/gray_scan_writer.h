// A one-component 8-bit image written as a lossless scan with predictor 1 and
// the test table, for tests that need whole small images with known pixels:
// lead rows are predicted from 128 and then from the left, other rows from
// above in column 0 and from the left elsewhere.
#pragma once

#include <vector>

#include "jpeg_builder.h"

namespace lossless_test {

using Image = std::vector<std::vector<int>>;  // [row][column], 0..255

struct RestartPlan {
    int rows = 0;  // restart interval in rows; 0: none
    // Marker numbers written before intervals 1, 2, ...; empty: 0, 1, ..., 7, 0...
    std::vector<int> numbers;
    Bytes fillBeforeMarker;  // e.g. {0xFF, 0xFF}
};

// Entropy-coded data of `image`, RST markers included, without EOI.
inline Bytes grayPsv1Data(const Image &image, const RestartPlan &plan = {}) {
    Bytes data;
    BitWriter writer;
    int interval = 0;
    for (size_t r = 0; r < image.size(); ++r) {
        bool lead = r == 0;
        if (plan.rows != 0 && r != 0 && r % static_cast<size_t>(plan.rows) == 0) {
            Bytes part = writer.finish();
            data.insert(data.end(), part.begin(), part.end());
            data.insert(data.end(), plan.fillBeforeMarker.begin(), plan.fillBeforeMarker.end());
            int number = static_cast<size_t>(interval) < plan.numbers.size()
                             ? plan.numbers[interval]
                             : interval % 8;
            data.push_back(0xFF);
            data.push_back(static_cast<uint8_t>(0xD0 + number));
            ++interval;
            lead = true;
        }
        for (size_t c = 0; c < image[r].size(); ++c) {
            int prediction = c > 0 ? image[r][c - 1] : lead ? 128 : image[r - 1][0];
            writer.difference(image[r][c] - prediction);
        }
    }
    Bytes part = writer.finish();
    data.insert(data.end(), part.begin(), part.end());
    return data;
}

// The whole file: headers, data, EOI.
inline Bytes grayPsv1File(const Image &image, const RestartPlan &plan = {}) {
    JpegBuilder b;
    b.soi().sof3(8, static_cast<int>(image.size()), static_cast<int>(image[0].size()));
    b.dht(0, testTableCounts(), testTableSymbols());
    if (plan.rows != 0) b.dri(plan.rows * static_cast<int>(image[0].size()));
    b.sos({{1, 0x00}}, 1, 0).raw(grayPsv1Data(image, plan)).eoi();
    return b.bytes();
}

// A test pattern of width x height.
inline Image patternImage(int width, int height) {
    Image image(static_cast<size_t>(height), std::vector<int>(static_cast<size_t>(width)));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) image[r][c] = (r * 37 + c * c * 11 + (r ^ c) * 5) & 0xFF;
    }
    return image;
}

}  // namespace lossless_test
