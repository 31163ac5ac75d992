// The exported lossless calls of 1.1: header information and the
// full-precision decode, each from a descriptor, a host's stream, memory or a
// C host's callbacks.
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

ZirConvStatus decode16(const InputArgument &argument, uint16_t *samples, size_t bufferSize,
                       int32_t stride, ProgressCallback progress, ZirConvMessage *message) {
    return runCall(message, [&] {
        requireOutputBuffer(samples);
        InputSource input(argument);
        DecodeTarget target;
        target.kind = OutputKind::FullSamples;
        target.buffer = reinterpret_cast<uint8_t *>(samples);
        target.stride = stride;
        target.bufferSize = bufferSize;
        input.read([&](InputSource &source) { decodeLossless(source, target, progress); });
    });
}

}  // namespace

extern "C" {

ZIRCONV_INPUT_ENTRY_POINTS(ZirConv_LosslessJPEG_ReadInfo, readInfo,
                           (ZirConvLosslessInfo * info, ZirConvMessage *message), (info, message))

ZIRCONV_INPUT_ENTRY_POINTS(ZirConv_LosslessJPEG_Decode16, decode16,
                           (uint16_t * samples, size_t bufferSize, int32_t stride,
                            ProgressCallback progress, ZirConvMessage *message),
                           (samples, bufferSize, stride, progress, message))

}  // extern "C"
