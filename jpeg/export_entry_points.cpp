// The exported JPEG export entry points.
#include "jpeg/export.h"
#include "streams/file_stream.h"

namespace {

using zirconv::PixelLayout;

// The file is created (or truncated) before anything is encoded and closed
// whatever the result; a partly written file stays as it is. Without pixels
// there is nothing to encode, and an existing file is left alone.
int32_t exportToFile(const char *fileName, const uint8_t *pixels, int32_t width, int32_t height,
                     int32_t stride, int32_t quality, ProgressCallback progress,
                     const void *comment, uint32_t commentLength, PixelLayout layout) {
    if (pixels == nullptr) return 0;
    zirconv::FileStream stream;
    if (!stream.Create(fileName)) return 0;
    return zirconv::WriteJpegToStream(&stream, pixels, width, height, stride, quality, progress,
                                      comment, commentLength, layout);
}

}  // namespace

extern "C" ZIRCONV_API int32_t ZirConv_JPEG_Export(const char *fileName, const uint8_t *pixels,
                                                   int32_t width, int32_t height, int32_t stride,
                                                   int32_t quality, ProgressCallback progress) {
    return exportToFile(fileName, pixels, width, height, stride, quality, progress, nullptr, 0,
                        PixelLayout::TopDown);
}

extern "C" ZIRCONV_API int32_t ZirConv_JPEG_Export2(const char *fileName, const uint8_t *pixels,
                                                    int32_t width, int32_t height, int32_t stride,
                                                    int32_t quality, ProgressCallback progress,
                                                    const void *comment, uint32_t commentLength) {
    return exportToFile(fileName, pixels, width, height, stride, quality, progress, comment,
                        commentLength, PixelLayout::BottomUp);
}

extern "C" ZIRCONV_API int32_t ZirConv_JPEG_Export_ToStream(
    ByteStream *stream, const uint8_t *pixels, int32_t width, int32_t height, int32_t stride,
    int32_t quality, ProgressCallback progress, const void *comment, uint32_t commentLength) {
    return zirconv::WriteJpegToStream(stream, pixels, width, height, stride, quality, progress,
                                      comment, commentLength, PixelLayout::BottomUp);
}
