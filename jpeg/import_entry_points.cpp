// The exported JPEG import entry points.
#include <cstdlib>

#include "jpeg/import.h"
#include "platform/file_io.h"
#include "streams/file_stream.h"

namespace {

using zirconv::PixelLayout;

int32_t importFromHandle(int32_t file, uint8_t *pixels, int32_t width, int32_t height,
                         int32_t stride, ProgressCallback progress, char **comment,
                         int32_t *commentLength, PixelLayout layout) {
    // Checked before the handle is touched, as the worker checks it.
    if (pixels == nullptr) return 0;
    zirconv::FileStream stream;
    // A handle of -1 goes on to the worker, which then finds the stream empty
    // and says so. Any other refusal means the read-ahead memory could not be
    // had: give up before anything has touched the caller's handle.
    if (!stream.Attach(file, 1) && file != zirconv::platform::kNoHandle) return 0;
    return zirconv::ReadJpegFromStream(&stream, pixels, width, height, stride, progress, comment,
                                       commentLength, layout);
}

}  // namespace

extern "C" ZIRCONV_API int32_t ZirConv_JPEG_Import(int32_t file, uint8_t *pixels, int32_t width,
                                                   int32_t height, int32_t stride,
                                                   ProgressCallback progress) {
    return importFromHandle(file, pixels, width, height, stride, progress, nullptr, nullptr,
                            PixelLayout::TopDown);
}

extern "C" ZIRCONV_API int32_t ZirConv_JPEG_Import2(int32_t file, uint8_t *pixels, int32_t width,
                                                    int32_t height, int32_t stride,
                                                    ProgressCallback progress, char **comment,
                                                    int32_t *commentLength) {
    return importFromHandle(file, pixels, width, height, stride, progress, comment, commentLength,
                            PixelLayout::BottomUp);
}

extern "C" ZIRCONV_API int32_t ZirConv_JPEG_Import_FromStream(
    ByteStream *stream, uint8_t *pixels, int32_t width, int32_t height, int32_t stride,
    ProgressCallback progress, char **comment, int32_t *commentLength) {
    return zirconv::ReadJpegFromStream(stream, pixels, width, height, stride, progress, comment,
                                       commentLength, PixelLayout::BottomUp);
}

// Comments are handed out with malloc, so they go back with free.
extern "C" ZIRCONV_API void ZirConv_FreeComment(char *comment) {
    std::free(comment);
}
