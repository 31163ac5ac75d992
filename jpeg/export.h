// The worker behind the three JPEG export entry points.
#pragma once

#include <cstdint>

#include "jpeg/pixel_layout.h"
#include "zirconv.h"

namespace zirconv {

// The most a COM segment can carry besides its two length bytes.
constexpr uint32_t kMaxCommentLength = 65533;

// Encodes `height` rows of `width` pixels, one image row every `stride`
// bytes in `layout`, as a baseline JPEG written from the stream's current
// position. The component count is stride / width (3 colour, 1 grey; libjpeg
// refuses any other). A comment longer than kMaxCommentLength is left out.
// 1 when the whole image was written; 0 on failure, after the message box
// for a libjpeg error (a null stream or buffer fails silently).
int32_t WriteJpegToStream(ByteStream *stream, const uint8_t *pixels, int32_t width, int32_t height,
                          int32_t stride, int32_t quality, ProgressCallback progress,
                          const void *comment, uint32_t commentLength, PixelLayout layout);

}  // namespace zirconv
