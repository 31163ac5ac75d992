// The exported lossless calls of 1.1 and 1.2: header information and the
// full-precision decode (with options from 1.2), each from a descriptor, a host's stream, memory or
// a C host's callbacks.
#include "common/caller_structs.h"
#include "common/failure.h"
#include "lossless/decoder/decode_driver.h"
#include "lossless/decoder/output_layout.h"
#include "streams/input_source.h"
#include "zirconv.h"

namespace {

using namespace zirconv;
using namespace zirconv::lossless;

ZirConvStatus readInfo(const InputArgument &argument, ZirConvLosslessInfo *info,
                       ZirConvMessage *message) {
    return runCall(message, [&] {
        requireStruct(info);
        // On a failure the struct keeps what the headers said before it.
        clearCallerStruct(*info);
        InputSource input(argument);
        DecodeTarget target;
        target.kind = OutputKind::None;
        target.info = info;
        // Put back, so that a decode can follow at once.
        input.readAndReturn([&](InputSource &source) { decodeLossless(source, target, nullptr); });
    });
}

// The full-precision decode with the caller's options (null: one thread).
ZirConvStatus decode16WithOptions(const InputArgument &argument, uint16_t *samples,
                                  size_t bufferSize, int32_t stride,
                                  const ZirConvLosslessDecodeOptions *options,
                                  ProgressCallback progress, ZirConvMessage *message) {
    return runCall(message, [&] {
        ZirConvLosslessDecodeOptions chosen{};
        if (options != nullptr) {
            requireStruct(options);
            chosen = readCallerStruct(*options);
        }
        if (chosen.threads < 0) {
            fail(ZIRCONV_BAD_ARGUMENT, "the thread count %d is negative", chosen.threads);
        }
        requireOutputBuffer(samples);
        InputSource input(argument);
        DecodeTarget target;
        target.kind = OutputKind::FullSamples;
        target.buffer = reinterpret_cast<uint8_t *>(samples);
        target.stride = stride;
        target.bufferSize = bufferSize;
        target.threads = chosen.threads;
        input.read([&](InputSource &source) { decodeLossless(source, target, progress); });
    });
}

ZirConvStatus decode16(const InputArgument &argument, uint16_t *samples, size_t bufferSize,
                       int32_t stride, ProgressCallback progress, ZirConvMessage *message) {
    return decode16WithOptions(argument, samples, bufferSize, stride, nullptr, progress, message);
}

}  // namespace

extern "C" {

ZIRCONV_INPUT_ENTRY_POINTS(ZirConv_LosslessJPEG_ReadInfo, readInfo,
                           (ZirConvLosslessInfo * info, ZirConvMessage *message), (info, message))

ZIRCONV_INPUT_ENTRY_POINTS(ZirConv_LosslessJPEG_Decode16, decode16,
                           (uint16_t * samples, size_t bufferSize, int32_t stride,
                            ProgressCallback progress, ZirConvMessage *message),
                           (samples, bufferSize, stride, progress, message))

ZIRCONV_INPUT_ENTRY_POINTS(ZirConv_LosslessJPEG_Decode16WithOptions, decode16WithOptions,
                           (uint16_t * samples, size_t bufferSize, int32_t stride,
                            const ZirConvLosslessDecodeOptions *options, ProgressCallback progress,
                            ZirConvMessage *message),
                           (samples, bufferSize, stride, options, progress, message))

}  // extern "C"
