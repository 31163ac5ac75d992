#include "jpeg/import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/progress_report.h"
#include "jpeg/codec_contexts.h"
#include "jpeg/comment_processor.h"
#include "jpeg/jpeg_status.h"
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

// In a checked request the whole image must fit the caller's buffer: every
// row needs stride bytes but the last, which needs its own bytes only.
bool imageFitsBuffer(const DecodeRequest &request, size_t rowBytes, JDIMENSION height,
                     char (&message)[JMSG_LENGTH_MAX], ZirConvStatus &status) {
    const uint64_t stride = static_cast<uint64_t>(request.stride);
    if (stride < rowBytes) {
        std::snprintf(message, sizeof message,
                      "a row of the image takes %zu bytes; the stride is %d", rowBytes,
                      request.stride);
        status = ZIRCONV_BUFFER_TOO_SMALL;
        return false;
    }
    const uint64_t needed = stride * (static_cast<uint64_t>(height) - 1) + rowBytes;
    if (needed > request.bufferSize) {
        std::snprintf(message, sizeof message,
                      "the image takes %llu bytes at a stride of %d; the buffer has %zu",
                      static_cast<unsigned long long>(needed), request.stride, request.bufferSize);
        status = ZIRCONV_BUFFER_TOO_SMALL;
        return false;
    }
    return true;
}

}  // namespace

bool decodeJpeg(ByteStream &stream, const DecodeRequest &request, DecodeResult &result) {
    // Cleared before anything can fail: the failure path frees what the cell
    // holds, and what the caller left there is not ours to free.
    if (request.commentOut != nullptr) {
        *request.commentOut = nullptr;
        if (request.commentLengthOut != nullptr) *request.commentLengthOut = 0;
    }
    // Read again after a jump back from the error exit.
    char **volatile commentCell = request.commentOut;
    int32_t *volatile commentLengthCell = request.commentLengthOut;

    DecompressContext context{};
    j_decompress_ptr decompressor = &context.decompressor;
    decompressor->err = useJpegErrorManager(context.errors, !request.checked);
    if (setjmp(context.errors.jumpTarget)) {
        const auto *source =
            reinterpret_cast<const StreamSourceManager *>(context.decompressor.src);
        result.status = statusForJpegError(context.errors.library.msg_code,
                                           source != nullptr && source->reachedEnd);
        std::memcpy(result.message, context.errors.errorText, sizeof result.message);
        jpeg_destroy_decompress(&context.decompressor);
        discardComment(commentCell, commentLengthCell);
        return false;
    }
    jpeg_create_decompress(decompressor);

    if (commentCell != nullptr) {
        context.commentOut = commentCell;
        context.commentLengthOut = commentLengthCell;
        jpeg_set_marker_processor(decompressor, JPEG_COM, process_comment);
    }
    jpeg_stream_src(decompressor, &stream);
    jpeg_read_header(decompressor, TRUE);
    bool deliveredAsBgr = decodeStraightToBgr(decompressor, request.layout);
    // The output size is known before the decompressor reads any image data
    // (which it does at the start for a progressive image).
    jpeg_calc_output_dimensions(decompressor);
    const JDIMENSION height = decompressor->output_height;
    const size_t rowBytes = static_cast<size_t>(decompressor->output_width) *
                            static_cast<size_t>(decompressor->output_components);
    result.width = decompressor->output_width;
    result.height = height;
    result.bytesPerPixel = static_cast<uint32_t>(decompressor->output_components);
    if (request.checked &&
        !imageFitsBuffer(request, rowBytes, height, result.message, result.status)) {
        jpeg_destroy_decompress(decompressor);
        discardComment(commentCell, commentLengthCell);
        return false;
    }
    jpeg_start_decompress(decompressor);

    const RowPlacement placement = planPlacement(request.layout, decompressor->output_components,
                                                 rowBytes, request.stride, deliveredAsBgr);
    // A row that fits its buffer row as it is decoded goes straight there;
    // otherwise it is decoded into a row buffer and what fits is placed.
    const bool decodeInPlace = !placement.swapColour && placement.bytes == rowBytes;
    JSAMPARRAY rowBuffer = decodeInPlace ? nullptr
                                         : (*decompressor->mem->alloc_sarray)(
                                               reinterpret_cast<j_common_ptr>(decompressor),
                                               JPOOL_IMAGE, static_cast<JDIMENSION>(rowBytes), 1);

    // The import of version 1 reports before every row, repeats included;
    // the checked decode each value once and 100 at the end.
    ProgressReport progress(request.progress, request.checked ? ProgressReport::Values::EachOnce
                                                              : ProgressReport::Values::AsGiven);
    while (decompressor->output_scanline < height) {
        const JDIMENSION r = decompressor->output_scanline;
        progress.report(
            platform::mulDiv(static_cast<int32_t>(r), 100, static_cast<int32_t>(height)));
        // A stride of 0 or less places nothing, so no address is formed then.
        uint8_t *target = placement.bytes > 0 ? request.pixels + rowOffset(request.layout, r,
                                                                           height, request.stride)
                                              : nullptr;
        JSAMPROW row = decodeInPlace ? target : rowBuffer[0];
        // The stream source never suspends, so every call yields row r; if
        // one ever did not, jpeg_finish_decompress reports the missing rows.
        if (jpeg_read_scanlines(decompressor, &row, 1) != 1) break;
        if (!decodeInPlace) placeRow(target, row, placement);
    }

    jpeg_finish_decompress(decompressor);
    if (request.checked) progress.report(100);
    result.warnings = static_cast<unsigned>(context.errors.library.num_warnings);
    std::memcpy(result.firstWarning, context.errors.firstWarning, sizeof result.firstWarning);
    jpeg_destroy_decompress(decompressor);
    result.status = ZIRCONV_OK;
    return true;
}

int32_t ReadJpegFromStream(ByteStream *stream, uint8_t *pixels, int32_t, int32_t, int32_t stride,
                           ProgressCallback progress, char **commentOut, int32_t *commentLengthOut,
                           PixelLayout layout) {
    // Nothing a null stream or buffer could be used for: fail before libjpeg
    // is involved, as for a missing handle.
    if (stream == nullptr || pixels == nullptr) return 0;
    DecodeRequest request;
    request.pixels = pixels;
    request.stride = stride;
    request.layout = layout;
    request.progress = progress;
    request.commentOut = commentOut;
    request.commentLengthOut = commentLengthOut;
    DecodeResult result;
    return decodeJpeg(*stream, request, result) ? 1 : 0;
}

}  // namespace zirconv
