// The worker behind the JPEG import and decode entry points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jpeg/libjpeg.h"
#include "jpeg/pixel_layout.h"
#include "zirconv.h"

namespace zirconv {

// What a caller asks of one decode.
struct DecodeRequest {
    uint8_t *pixels = nullptr;
    int32_t stride = 0;
    PixelLayout layout = PixelLayout::TopDown;
    ProgressCallback progress = nullptr;
    // When not null, the first comment (see ZirConv_JPEG_Import2).
    char **commentOut = nullptr;
    int32_t *commentLengthOut = nullptr;
    // Set by the entry points that return a status: the image must fit
    // `bufferSize` bytes at `stride` (checked before any row is written) and
    // a fatal error is kept in the result instead of reaching the message
    // handler.
    bool checked = false;
    size_t bufferSize = 0;
};

// How one decode went.
struct DecodeResult {
    ZirConvStatus status = ZIRCONV_OK;
    char message[JMSG_LENGTH_MAX] = {};       // the failure's text, or empty
    unsigned warnings = 0;                    // libjpeg's warnings, counted
    char firstWarning[JMSG_LENGTH_MAX] = {};  // the first one's text, or empty
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
};

// Decodes the JPEG data at the stream's current position into the request's
// buffer, one image row every `stride` bytes, in its layout; the stream is
// left after the last 4096-byte piece taken. Unchecked requests write
// nothing past `stride` bytes of a row (nothing at all for a stride of 0 or
// less). Returns result.status == ZIRCONV_OK.
bool decodeJpeg(ByteStream &stream, const DecodeRequest &request, DecodeResult &result);

// The version 1 import: 1 when the whole image was delivered; 0 on failure,
// after the message handler has shown a libjpeg error. A null stream or
// buffer fails silently and touches nothing. `width` and `height` are
// accepted and ignored: the size comes from the data.
int32_t ReadJpegFromStream(ByteStream *stream, uint8_t *pixels, int32_t width, int32_t height,
                           int32_t stride, ProgressCallback progress, char **commentOut,
                           int32_t *commentLengthOut, PixelLayout layout);

}  // namespace zirconv
