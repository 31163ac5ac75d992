#include "jpeg/export.h"

#include "jpeg/codec_contexts.h"
#include "jpeg/destination_manager.h"
#include "platform/mul_div.h"

namespace zirconv {
namespace {

// Sets the image fields of the compressor and tells whether the rows have to
// be reordered from B,G,R to R,G,B on their way to libjpeg.
// A width of 0 or less gives no component count and a negative height no
// row count: both go to libjpeg as an empty image, which it refuses before
// anything reaches the stream.
bool describeImage(j_compress_ptr compressor, int32_t width, int32_t height, int32_t stride,
                   PixelLayout layout) {
    int32_t components = width > 0 ? stride / width : 0;
    compressor->image_width = width > 0 ? static_cast<JDIMENSION>(width) : 0;
    compressor->image_height = height > 0 ? static_cast<JDIMENSION>(height) : 0;
    compressor->input_components = components;
    compressor->in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    const bool bgrPixels = components == 3 && layout == PixelLayout::BottomUp;
#ifdef JCS_EXTENSIONS
    // libjpeg reads B,G,R itself and encodes exactly what it encodes from the
    // same pixels in R,G,B order, so the rows need no reordering here.
    if (bgrPixels) {
        compressor->in_color_space = JCS_EXT_BGR;
        return false;
    }
#endif
    return bgrPixels;
}

}  // namespace

int32_t WriteJpegToStream(ByteStream *stream, const uint8_t *pixels, int32_t width, int32_t height,
                          int32_t stride, int32_t quality, ProgressCallback progress,
                          const void *comment, uint32_t commentLength, PixelLayout layout) {
    // libjpeg would read rows through a null buffer, whatever the stride.
    if (stream == nullptr || pixels == nullptr) return 0;

    CompressContext context{};
    j_compress_ptr compressor = &context.compressor;
    compressor->err = useJpegErrorManager(context.errors);
    if (setjmp(context.errors.jumpTarget)) {
        jpeg_destroy_compress(&context.compressor);
        return 0;
    }
    jpeg_create_compress(compressor);
    jpeg_stream_dest(compressor, stream);

    const bool swapColour = describeImage(compressor, width, height, stride, layout);
    jpeg_set_defaults(compressor);
    jpeg_set_quality(compressor, quality, TRUE);
    jpeg_start_compress(compressor, TRUE);

    // The header markers are out now; libjpeg writes the tables and the frame
    // header with the first row, so the comment lands between them.
    if (comment != nullptr && commentLength <= kMaxCommentLength) {
        jpeg_write_marker(compressor, JPEG_COM, static_cast<const JOCTET *>(comment),
                          commentLength);
    }

    const JDIMENSION rows = compressor->image_height;
    const size_t rowBytes = static_cast<size_t>(compressor->image_width) *
                            static_cast<size_t>(compressor->input_components);
    // Rows libjpeg can take as they are go to it straight from the caller's
    // buffer, which it only reads; only rows to be reordered are copied.
    JSAMPARRAY rowBuffer = swapColour ? (*compressor->mem->alloc_sarray)(
                                            reinterpret_cast<j_common_ptr>(compressor), JPOOL_IMAGE,
                                            static_cast<JDIMENSION>(rowBytes), 1)
                                      : nullptr;

    while (compressor->next_scanline < rows) {
        const JDIMENSION r = compressor->next_scanline;
        if (progress != nullptr) {
            progress(platform::mulDiv(static_cast<int32_t>(r), 100, static_cast<int32_t>(rows)));
        }
        const uint8_t *source = pixels + rowOffset(layout, r, rows, stride);
        JSAMPROW row;
        if (swapColour) {
            swapRedAndBlue(rowBuffer[0], source, compressor->image_width);
            row = rowBuffer[0];
        } else {
            row = const_cast<JSAMPLE *>(source);
        }
        // The stream destination never suspends, so every call takes the row;
        // if one ever did not, jpeg_finish_compress reports the missing rows.
        if (jpeg_write_scanlines(compressor, &row, 1) != 1) break;
    }

    jpeg_finish_compress(compressor);
    jpeg_destroy_compress(compressor);
    return 1;
}

}  // namespace zirconv
