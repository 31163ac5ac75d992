#include "jpeg/import.h"

#include <algorithm>
#include <cstring>

#include "jpeg/codec_contexts.h"
#include "jpeg/comment_processor.h"
#include "jpeg/source_manager.h"
#include "platform/mul_div.h"

namespace zirconv {
namespace {

// The bottom-up layout wants colour pixels as B,G,R. Where libjpeg can deliver
// that order itself, its colour converter does the reordering for free; the
// bytes are those of its R,G,B output, only in the other order.
bool decodeStraightToBgr(j_decompress_ptr decompressor, PixelLayout layout) {
#ifdef JCS_EXTENSIONS
    if (layout == PixelLayout::BottomUp && decompressor->out_color_space == JCS_RGB) {
        decompressor->out_color_space = JCS_EXT_BGR;
        return true;
    }
#else
    (void)decompressor;
    (void)layout;
#endif
    return false;
}

// How a decoded row goes into a buffer row.
struct RowPlacement {
    size_t bytes;     // written at the start of each buffer row
    bool swapColour;  // R,G,B to B,G,R on the way
};

// Nothing is written past `stride` bytes (and nothing at all for a stride of
// 0 or less). A bottom-up colour row that does not fit gets the whole pixels
// that fit; any other row is cut at the stride.
RowPlacement planPlacement(PixelLayout layout, int components, size_t rowBytes, int32_t stride,
                           bool deliveredAsBgr) {
    size_t room = stride > 0 ? std::min(rowBytes, static_cast<size_t>(stride)) : 0;
    bool bgrPixels = layout == PixelLayout::BottomUp && components == 3;
    if (bgrPixels) room -= room % 3;
    return {room, bgrPixels && !deliveredAsBgr};
}

void placeRow(uint8_t *target, const JSAMPLE *row, const RowPlacement &placement) {
    if (placement.bytes == 0) return;
    if (placement.swapColour) {
        swapRedAndBlue(target, row, placement.bytes / 3);
    } else {
        std::memcpy(target, row, placement.bytes);
    }
}

}  // namespace

int32_t ReadJpegFromStream(ByteStream *stream, uint8_t *pixels, int32_t, int32_t, int32_t stride,
                           ProgressCallback progress, char **commentOut, int32_t *commentLengthOut,
                           PixelLayout layout) {
    if (stream == nullptr) return 0;

    // Cleared before anything can fail: the failure path frees what the cell
    // holds, and what the caller left there is not ours to free.
    if (commentOut != nullptr) {
        *commentOut = nullptr;
        if (commentLengthOut != nullptr) *commentLengthOut = 0;
    }
    // Read again after a jump back from the error exit.
    char **volatile commentCell = commentOut;
    int32_t *volatile commentLengthCell = commentLengthOut;

    DecompressContext context{};
    j_decompress_ptr decompressor = &context.decompressor;
    decompressor->err = useJpegErrorManager(context.errors);
    if (setjmp(context.errors.jumpTarget)) {
        jpeg_destroy_decompress(&context.decompressor);
        discardComment(commentCell, commentLengthCell);
        return 0;
    }
    jpeg_create_decompress(decompressor);

    if (commentCell != nullptr) {
        context.commentOut = commentCell;
        context.commentLengthOut = commentLengthCell;
        jpeg_set_marker_processor(decompressor, JPEG_COM, process_comment);
    }
    jpeg_stream_src(decompressor, stream);
    jpeg_read_header(decompressor, TRUE);
    bool deliveredAsBgr = decodeStraightToBgr(decompressor, layout);
    jpeg_start_decompress(decompressor);

    const JDIMENSION height = decompressor->output_height;
    const size_t rowBytes = static_cast<size_t>(decompressor->output_width) *
                            static_cast<size_t>(decompressor->output_components);
    const RowPlacement placement =
        planPlacement(layout, decompressor->output_components, rowBytes, stride, deliveredAsBgr);
    // A row that fits its buffer row as it is decoded goes straight there;
    // otherwise it is decoded into a row buffer and what fits is placed.
    const bool decodeInPlace = !placement.swapColour && placement.bytes == rowBytes;
    JSAMPARRAY rowBuffer =
        decodeInPlace ? nullptr
                      : (*decompressor->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(decompressor),
                                                           JPOOL_IMAGE, static_cast<JDIMENSION>(rowBytes), 1);

    while (decompressor->output_scanline < height) {
        const JDIMENSION r = decompressor->output_scanline;
        if (progress != nullptr) {
            progress(platform::mulDiv(static_cast<int32_t>(r), 100, static_cast<int32_t>(height)));
        }
        // A stride of 0 or less places nothing, so no address is formed then.
        uint8_t *target = placement.bytes > 0 ? pixels + rowOffset(layout, r, height, stride) : nullptr;
        JSAMPROW row = decodeInPlace ? target : rowBuffer[0];
        // The stream source never suspends, so every call yields row r; if
        // one ever did not, jpeg_finish_decompress reports the missing rows.
        if (jpeg_read_scanlines(decompressor, &row, 1) != 1) break;
        if (!decodeInPlace) placeRow(target, row, placement);
    }

    jpeg_finish_decompress(decompressor);
    jpeg_destroy_decompress(decompressor);
    return 1;
}

}  // namespace zirconv
