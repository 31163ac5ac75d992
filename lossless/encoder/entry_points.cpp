// The exported lossless JPEG encoder: one entry point per kind of output,
// each opening its output and running the same encode.
#include <string>

#include "common/failure.h"
#include "lossless/encoder/job.h"
#include "lossless/encoder/scan.h"
#include "streams/output_sink.h"
#include "zirconv.h"

namespace {

using namespace zirconv;
using namespace zirconv::lossless;

struct ImageArguments {
    const void *samples;
    int32_t bytesPerSample, width, height, components, precision, stride;
    const ZirConvLosslessEncodeOptions *options;
};

// Checks the image, then encodes it into the output; the sink of the caller's
// memory counts the bytes the file needs even when they do not fit.
size_t encodeTo(const OutputArgument &outputArgument, const ImageArguments &a) {
    OutputSink output(outputArgument);
    EncodeJob job;
    makeEncodeJob(a.samples, a.bytesPerSample, a.width, a.height, a.components, a.precision,
                  a.stride, a.options, job);
    OutputByteSink sink(output);
    encodeLosslessJpeg(job, sink);
    return output.total();
}

ZirConvStatus encodeCall(const OutputArgument &output, const ImageArguments &image,
                         ZirConvMessage *message) {
    return runCall(message, [&] { encodeTo(output, image); });
}

}  // namespace

extern "C" {

ZIRCONV_STREAM_OUTPUT_ENTRY_POINTS(
    ZirConv_LosslessJPEG_Encode, encodeCall,
    (const void *samples, int32_t bytesPerSample, int32_t width, int32_t height, int32_t components,
     int32_t precision, int32_t stride, const ZirConvLosslessEncodeOptions *options,
     ZirConvMessage *message),
    ({samples, bytesPerSample, width, height, components, precision, stride, options}, message))

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Encode_ToMemory(
    void *buffer, size_t bufferSize, size_t *bytesWritten, const void *samples,
    int32_t bytesPerSample, int32_t width, int32_t height, int32_t components, int32_t precision,
    int32_t stride, const ZirConvLosslessEncodeOptions *options, ZirConvMessage *message) {
    return runCall(message, [&] {
        if (bytesWritten == nullptr) {
            fail(ZIRCONV_BAD_ARGUMENT, "no place for the byte count (null pointer)");
        }
        *bytesWritten = 0;
        size_t needed = encodeTo(
            OutputArgument(buffer, bufferSize),
            {samples, bytesPerSample, width, height, components, precision, stride, options});
        *bytesWritten = needed;
        if (needed > bufferSize) {
            fail(ZIRCONV_BUFFER_TOO_SMALL, "the file needs %zu bytes, the buffer has %zu", needed,
                 bufferSize);
        }
    });
}

// Kept for the callers of version 1: the encoder is reached through the
// calls above.
ZIRCONV_API int32_t ZirConv_LosslessJPEG_Export(void) {
    return 0;
}

}  // extern "C"
