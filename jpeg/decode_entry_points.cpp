// The exported decode entry points: the import with a status, the caller's
// buffer size checked, and libjpeg's warnings reported.
#include <algorithm>
#include <cstring>

#include "common/caller_structs.h"
#include "common/failure.h"
#include "jpeg/import.h"
#include "streams/input_source.h"

namespace {

using namespace zirconv;

// checkArguments refuses a call with a bit outside this mask, so a new option has to be added here
// too.
constexpr uint32_t kKnownOptions = ZIRCONV_JPEG_BOTTOM_UP_BGR | ZIRCONV_JPEG_KEEP_COMMENT;

// Cut to fit, always terminated.
template <size_t N>
void copyText(char (&target)[N], const char *text) {
    // One element is kept for the terminator: with N = 8, a ten-character text is cut to seven and
    // the zero goes to target[7].
    const size_t length = std::min(std::strlen(text), N - 1);
    std::memcpy(target, text, length);
    target[length] = '\0';
}

// Refuses what no decoding can use before the input is touched; clears the
// report up to the size the caller gave.
void checkArguments(uint8_t *pixels, int32_t stride, uint32_t options,
                    ZirConvJpegDecodeReport *report) {
    // The report comes first, so that a call refused for its pixels, stride or options already has
    // a cleared one.
    if (report != nullptr) {
        requireStruct(report);
        clearCallerStruct(*report);
    }
    if (pixels == nullptr) fail(ZIRCONV_BAD_ARGUMENT, "the pixel buffer is null");
    if (stride <= 0) fail(ZIRCONV_BAD_ARGUMENT, "the stride is not positive");
    if ((options & ~kKnownOptions) != 0) fail(ZIRCONV_BAD_ARGUMENT, "unknown option bits");
}

// What the decode met, as far as the caller's report has room.
void fillReport(ZirConvJpegDecodeReport *report, const DecodeResult &result, char *comment,
                int32_t commentLength) {
    if (report == nullptr) return;
    ZirConvJpegDecodeReport filled = readCallerStruct(*report);
    filled.width = result.width;
    filled.height = result.height;
    filled.bytesPerPixel = result.bytesPerPixel;
    filled.warningCount = result.warnings;
    copyText(filled.firstWarning, result.firstWarning);
    // Ownership of the malloc'd copy passes to the caller here. A COM segment with an empty body
    // gives a non-null pointer with length 0, so the pointer, not the length, tells whether a
    // comment was kept.
    filled.comment = comment;
    filled.commentLength = static_cast<uint32_t>(commentLength);
    copyToCallerStruct(*report, filled);
}

ZirConvStatus decode(const InputArgument &argument, uint8_t *pixels, size_t bufferSize,
                     int32_t stride, uint32_t options, ProgressCallback progress,
                     ZirConvJpegDecodeReport *report, ZirConvMessage *message) {
    return runCall(message, [&] {
        checkArguments(pixels, stride, options, report);
        InputSource input(argument);
        DecodeRequest request;
        request.pixels = pixels;
        request.bufferSize = bufferSize;
        request.stride = stride;
        request.layout = (options & ZIRCONV_JPEG_BOTTOM_UP_BGR) != 0 ? PixelLayout::BottomUp
                                                                     : PixelLayout::TopDown;
        request.progress = progress;
        request.checked = true;
        char *comment = nullptr;
        int32_t commentLength = 0;
        // Without a report there is no way to hand the copy over, so the comment is not asked for
        // and no allocation is left without an owner.
        if ((options & ZIRCONV_JPEG_KEEP_COMMENT) != 0 && report != nullptr) {
            request.commentOut = &comment;
            request.commentLengthOut = &commentLength;
        }
        DecodeResult result;
        input.read([&](InputSource &source) {
            decodeJpeg(source.stream(), request, result);
            // Filled before the status is looked at, so that a failed decode still reports
            // whatever the result holds by then, such as the first warning.
            fillReport(report, result, comment, commentLength);
            if (result.status != ZIRCONV_OK) throw Failure(result.status, result.message);
        });
    });
}

}  // namespace

extern "C" {

// The second list is passed to decode after the input argument, so its order has to follow
// decode's parameters.
ZIRCONV_INPUT_ENTRY_POINTS(ZirConv_JPEG_Decode, decode,
                           (uint8_t * pixels, size_t bufferSize, int32_t stride, uint32_t options,
                            ProgressCallback progress, ZirConvJpegDecodeReport *report,
                            ZirConvMessage *message),
                           (pixels, bufferSize, stride, options, progress, report, message))

}  // extern "C"
