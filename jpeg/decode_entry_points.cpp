// The exported decode entry points: the import with a status, the caller's
// buffer size checked, and libjpeg's warnings reported.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "jpeg/call_inputs.h"
#include "jpeg/import.h"

namespace {

using namespace zirconv;

constexpr uint32_t kKnownOptions = ZIRCONV_JPEG_BOTTOM_UP_BGR | ZIRCONV_JPEG_KEEP_COMMENT;
// The first version's layout: everything up to and including commentLength.
constexpr size_t kFirstReportSize =
    offsetof(ZirConvJpegDecodeReport, commentLength) + sizeof(uint32_t);

// Cut to fit, always terminated.
template <size_t N>
void copyText(char (&target)[N], const char *text) {
    std::snprintf(target, N, "%s", text);
}

class Decode {
public:
    Decode(uint8_t *pixels, size_t bufferSize, int32_t stride, uint32_t options,
           ProgressCallback progress, ZirConvJpegDecodeReport *report, ZirConvMessage *message)
        : report_(report), message_(message) {
        request_.pixels = pixels;
        request_.bufferSize = bufferSize;
        request_.stride = stride;
        request_.layout = (options & ZIRCONV_JPEG_BOTTOM_UP_BGR) != 0 ? PixelLayout::BottomUp
                                                                      : PixelLayout::TopDown;
        request_.progress = progress;
        request_.checked = true;
        wantComment_ = (options & ZIRCONV_JPEG_KEEP_COMMENT) != 0 && report != nullptr;
        options_ = options;
    }

    // Refuses what no decoding can use before the input is touched; clears
    // the report up to the size the caller gave.
    ZirConvStatus check() {
        clearMessage(message_);
        if (report_ != nullptr) {
            if (report_->size < kFirstReportSize) {
                setMessage(message_, "the report's size is too small");
                return ZIRCONV_BAD_ARGUMENT;
            }
            const uint32_t size = report_->size;
            std::memset(report_, 0, size < sizeof *report_ ? size : sizeof *report_);
            report_->size = size;
        }
        if (request_.pixels == nullptr || request_.stride <= 0 ||
            (options_ & ~kKnownOptions) != 0) {
            setMessage(message_, request_.pixels == nullptr ? "the pixel buffer is null"
                                 : request_.stride <= 0     ? "the stride is not positive"
                                                            : "unknown option bits");
            return ZIRCONV_BAD_ARGUMENT;
        }
        return ZIRCONV_OK;
    }

    ZirConvStatus operator()(ByteStream &stream) {
        char *comment = nullptr;
        int32_t commentLength = 0;
        if (wantComment_) {
            request_.commentOut = &comment;
            request_.commentLengthOut = &commentLength;
        }
        DecodeResult result;
        decodeJpeg(stream, request_, result);
        if (report_ != nullptr) {
            report_->width = result.width;
            report_->height = result.height;
            report_->bytesPerPixel = result.bytesPerPixel;
            report_->warningCount = result.warnings;
            copyText(report_->firstWarning, result.firstWarning);
            report_->comment = comment;
            report_->commentLength = static_cast<uint32_t>(commentLength);
        }
        if (result.status != ZIRCONV_OK) setMessage(message_, result.message);
        return result.status;
    }

private:
    DecodeRequest request_;
    ZirConvJpegDecodeReport *report_;
    ZirConvMessage *message_;
    bool wantComment_;
    uint32_t options_;
};

}  // namespace

extern "C" {

ZIRCONV_API ZirConvStatus ZirConv_JPEG_Decode_FromFile(int32_t file, uint8_t *pixels,
                                                       size_t bufferSize, int32_t stride,
                                                       uint32_t options, ProgressCallback progress,
                                                       ZirConvJpegDecodeReport *report,
                                                       ZirConvMessage *message) {
    Decode decode(pixels, bufferSize, stride, options, progress, report, message);
    ZirConvStatus status = decode.check();
    return status != ZIRCONV_OK ? status : withDescriptor(file, message, decode);
}

ZIRCONV_API ZirConvStatus ZirConv_JPEG_Decode_FromStream(
    ByteStream *stream, uint8_t *pixels, size_t bufferSize, int32_t stride, uint32_t options,
    ProgressCallback progress, ZirConvJpegDecodeReport *report, ZirConvMessage *message) {
    Decode decode(pixels, bufferSize, stride, options, progress, report, message);
    ZirConvStatus status = decode.check();
    return status != ZIRCONV_OK ? status : withHostStream(stream, message, decode);
}

ZIRCONV_API ZirConvStatus ZirConv_JPEG_Decode_FromMemory(const void *data, size_t size,
                                                         uint8_t *pixels, size_t bufferSize,
                                                         int32_t stride, uint32_t options,
                                                         ProgressCallback progress,
                                                         ZirConvJpegDecodeReport *report,
                                                         ZirConvMessage *message) {
    Decode decode(pixels, bufferSize, stride, options, progress, report, message);
    ZirConvStatus status = decode.check();
    return status != ZIRCONV_OK ? status : withMemory(data, size, message, decode);
}

ZIRCONV_API ZirConvStatus ZirConv_JPEG_Decode_FromCStream(const ZirConvCStream *stream,
                                                          uint8_t *pixels, size_t bufferSize,
                                                          int32_t stride, uint32_t options,
                                                          ProgressCallback progress,
                                                          ZirConvJpegDecodeReport *report,
                                                          ZirConvMessage *message) {
    Decode decode(pixels, bufferSize, stride, options, progress, report, message);
    ZirConvStatus status = decode.check();
    return status != ZIRCONV_OK ? status : withCStream(stream, message, decode);
}

}  // extern "C"
