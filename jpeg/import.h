// The worker behind the three JPEG import entry points.
#pragma once

#include <cstdint>

#include "jpeg/pixel_layout.h"
#include "zirconv.h"

namespace zirconv {

// Decodes the JPEG data at the stream's current position into `pixels`, one
// image row every `stride` bytes, in `layout`. `width` and `height` are
// accepted and ignored: the size comes from the data. When `commentOut` is
// not null the caller gets the first comment (see ZirConv_JPEG_Import2).
// 1 when the whole image was delivered; 0 on failure, after the message box
// for a libjpeg error (a null stream fails silently and touches nothing).
int32_t ReadJpegFromStream(ByteStream *stream, uint8_t *pixels, int32_t width, int32_t height,
                           int32_t stride, ProgressCallback progress, char **commentOut,
                           int32_t *commentLengthOut, PixelLayout layout);

}  // namespace zirconv
