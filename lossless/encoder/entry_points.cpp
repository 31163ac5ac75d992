// The exported lossless JPEG encoder: one entry point per kind of output,
// each checking its own output argument and then running the same encode.
#include <new>
#include <string>

#include "common/status.h"
#include "lossless/encoder/byte_sink.h"
#include "lossless/encoder/job.h"
#include "lossless/encoder/scan.h"
#include "streams/callback_stream.h"
#include "streams/file_stream.h"
#include "zirconv.h"

namespace {

using namespace zirconv;
using namespace zirconv::lossless;

struct ImageArguments {
    const void *samples;
    int32_t bytesPerSample, width, height, components, precision, stride;
    const ZirConvLosslessEncodeOptions *options;
};

ZirConvStatus finish(ZirConvStatus status, const std::string &why, ZirConvMessage *message) {
    if (status == ZIRCONV_OK) {
        clearMessage(message);
    } else {
        setMessage(message, why.empty() ? statusText(status) : why.c_str());
    }
    return status;
}

ZirConvStatus badArgument(const char *why, ZirConvMessage *message) {
    return finish(ZIRCONV_BAD_ARGUMENT, why, message);
}

// Checks the image and runs the encode into `sink`; every failure, memory
// exhaustion included, ends here as a status.
ZirConvStatus encodeInto(EncoderByteSink &sink, const ImageArguments &a, ZirConvMessage *message) {
    std::string why;
    ZirConvStatus status;
    try {
        EncodeJob job;
        status = makeEncodeJob(a.samples, a.bytesPerSample, a.width, a.height, a.components,
                               a.precision, a.stride, a.options, job, why);
        if (status == ZIRCONV_OK) status = encodeLosslessJpeg(job, sink, why);
    } catch (const std::bad_alloc &) {
        status = ZIRCONV_OUT_OF_MEMORY;
        why = "not enough memory for the encoder's rows";
    }
    return finish(status, why, message);
}

}  // namespace

extern "C" {

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Encode_ToFile(
    int32_t file, const void *samples, int32_t bytesPerSample, int32_t width, int32_t height,
    int32_t components, int32_t precision, int32_t stride,
    const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message) {
    if (file < 0) return badArgument("no file (negative descriptor)", message);
    // Without read-ahead, so that writes go straight to the descriptor; the
    // stream leaves the caller's descriptor open.
    FileStream stream(file, 0);
    StreamByteSink sink(&stream);
    return encodeInto(
        sink, {samples, bytesPerSample, width, height, components, precision, stride, options},
        message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Encode_ToStream(
    ByteStream *stream, const void *samples, int32_t bytesPerSample, int32_t width, int32_t height,
    int32_t components, int32_t precision, int32_t stride,
    const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message) {
    if (stream == nullptr) return badArgument("no stream (null pointer)", message);
    StreamByteSink sink(stream);
    return encodeInto(
        sink, {samples, bytesPerSample, width, height, components, precision, stride, options},
        message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Encode_ToCStream(
    const ZirConvCStream *stream, const void *samples, int32_t bytesPerSample, int32_t width,
    int32_t height, int32_t components, int32_t precision, int32_t stride,
    const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message) {
    if (!CallbackStream::usable(stream) || stream->write == nullptr) {
        return badArgument("no C stream with a write callback (null pointer or size too small)",
                           message);
    }
    CallbackStream adapter(*stream);
    StreamByteSink sink(&adapter);
    return encodeInto(
        sink, {samples, bytesPerSample, width, height, components, precision, stride, options},
        message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Encode_ToMemory(
    void *buffer, size_t bufferSize, size_t *bytesWritten, const void *samples,
    int32_t bytesPerSample, int32_t width, int32_t height, int32_t components, int32_t precision,
    int32_t stride, const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message) {
    if (bytesWritten == nullptr)
        return badArgument("no place for the byte count (null pointer)", message);
    *bytesWritten = 0;
    if (buffer == nullptr && bufferSize != 0) {
        return badArgument("no buffer (null pointer) with a nonzero size", message);
    }
    MemoryByteSink sink(buffer, bufferSize);
    ZirConvStatus status = encodeInto(
        sink, {samples, bytesPerSample, width, height, components, precision, stride, options},
        message);
    if (status != ZIRCONV_OK) return status;
    *bytesWritten = sink.total();
    if (sink.overflowed()) {
        return finish(ZIRCONV_BUFFER_TOO_SMALL,
                      "the file needs " + std::to_string(sink.total()) + " bytes, the buffer has " +
                          std::to_string(bufferSize),
                      message);
    }
    return ZIRCONV_OK;
}

}  // extern "C"
