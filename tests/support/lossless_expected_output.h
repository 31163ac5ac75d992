// The bytes a lossless import must leave in the caller's buffer for a source
// image, computed from the source samples alone (never by decoding): rows
// bottom-up, each sample reduced by the point transform and shifted back,
// keeping its low 8 bits; three interleaved components give the third,
// second and first component per pixel (whatever scans they come in), or,
// with the first component sampled twice horizontally, colour-converted B, G,
// R; every other frame gives its first component only.
#pragma once

#include <cstdint>
#include <vector>

#include "support/lossless_encoder.h"

namespace zirconv_test {

// Bytes per pixel column of the destination: the frame decides.
int expectedBytesPerColumn(const LosslessImage &image, ScanLayout layout);

// Whether the import refuses the image in this layout: a three-component
// frame with its first component sampled 2x1 spread over several scans.
bool expectedImportRefused(const LosslessImage &image, ScanLayout layout);

// The whole destination, rows `stride` bytes apart (stride at least
// width * bytes per column); bytes beyond each row are `fill`.
std::vector<uint8_t> expectedImportOutput(const LosslessImage &image, int pointTransform,
                                          ScanLayout layout, int stride, uint8_t fill = 0);

}  // namespace zirconv_test
