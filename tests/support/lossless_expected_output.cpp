/*
 * Derives the reference bytes directly from the source planes. The component count sets the bytes
 * per column, and the first component's factor then picks between plain copying and colour
 * conversion. expectedImportOutput does not consult expectedImportRefused, so a caller has to ask
 * that separately.
 */
#include "support/lossless_expected_output.h"

#include <algorithm>
#include <stdexcept>

namespace zirconv_test {

namespace {

// The sample as the decoder holds it (reduced) and gives it back (shifted
// left again, unsigned, not yet cut to 8 bits).
uint32_t restored(const LosslessPlane &plane, int x, int y, int pt) {
    // Clears the low pt bits: 511 with pt 2 becomes 127, then 508, whose low byte is 252.
    return static_cast<uint32_t>(plane.at(x, y) >> pt) << pt;
}

uint8_t lowByte(uint32_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

uint8_t clampByte(int32_t value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

int expectedBytesPerColumn(const LosslessImage &image, ScanLayout /*layout*/) {
    return image.components.size() == 3 ? 3 : 1;
}

bool expectedImportRefused(const LosslessImage &image, ScanLayout layout) {
    // A first factor of 2 is refused only when the scans are separate; the same image interleaved
    // is converted.
    return layout == ScanLayout::OneScanPerComponent && image.components.size() == 3 &&
           image.components[0].h == 2;
}

std::vector<uint8_t> expectedImportOutput(const LosslessImage &image, int pointTransform,
                                          ScanLayout layout, int stride, uint8_t fill) {
    int bytesPerColumn = expectedBytesPerColumn(image, layout);
    if (stride < image.width * bytesPerColumn) throw std::invalid_argument("stride too small");
    std::vector<uint8_t> out(static_cast<size_t>(stride) * image.height, fill);
    const int pt = pointTransform;
    const LosslessPlane &first = image.components[0];
    bool twoSample = first.h == 2;
    for (int y = 0; y < image.height; ++y) {
        uint8_t *row = out.data() + static_cast<size_t>(image.height - 1 - y) * stride;
        for (int x = 0; x < image.width; ++x) {
            if (bytesPerColumn == 1) {
                row[x] = lowByte(restored(first, x, y, pt));
                continue;
            }
            uint8_t *pixel = row + 3 * x;
            if (!twoSample) {
                pixel[0] = lowByte(restored(image.components[2], x, y, pt));
                pixel[1] = lowByte(restored(image.components[1], x, y, pt));
                pixel[2] = lowByte(restored(first, x, y, pt));
                continue;
            }
            // Each chroma sample covers a pair of columns.
            int32_t luma = static_cast<int32_t>(restored(first, x, y, pt));
            // Chroma is cut to 8 bits before centring, giving -128 to 127, while luma keeps its
            // full width until the clamps. Columns 0 and 1 both read chroma sample 0.
            int32_t cb = lowByte(restored(image.components[1], x / 2, y, pt)) - 128;
            int32_t cr = lowByte(restored(image.components[2], x / 2, y, pt)) - 128;
            // The division truncates toward zero: luma 100 with cb 10 gives 100 + 1280 / 72 = 117.
            uint8_t blue = clampByte(luma + (cb * 128) / 72);
            uint8_t red = clampByte(luma + (cr * 128) / 92);
            // Green is worked out from the clamped red and blue, so it has to come after them. The
            // weights 39, 14 and 75 add up to 128, so neutral chroma leaves luma 100 at 7500 / 75
            // = 100.
            uint8_t green = clampByte((128 * luma - 39 * red - 14 * blue) / 75);
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
    }
    return out;
}

}  // namespace zirconv_test
