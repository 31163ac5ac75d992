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
        decodeLossless(input, target, nullptr);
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
        decodeLossless(input, target, progress);
    });
}

}  // namespace

extern "C" {

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromFile(int32_t file,
                                                                 ZirConvLosslessInfo *info,
                                                                 ZirConvMessage *message) {
    return readInfo(InputArgument::descriptor(file), info, message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromStream(ByteStream *stream,
                                                                   ZirConvLosslessInfo *info,
                                                                   ZirConvMessage *message) {
    return readInfo(InputArgument::hostStream(stream), info, message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromMemory(const void *data, size_t size,
                                                                   ZirConvLosslessInfo *info,
                                                                   ZirConvMessage *message) {
    return readInfo(InputArgument::memory(data, size), info, message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromCStream(const ZirConvCStream *stream,
                                                                    ZirConvLosslessInfo *info,
                                                                    ZirConvMessage *message) {
    return readInfo(InputArgument::cStream(stream), info, message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromFile(int32_t file, uint16_t *samples,
                                                                 size_t bufferSize, int32_t stride,
                                                                 ProgressCallback progress,
                                                                 ZirConvMessage *message) {
    return decode16(InputArgument::descriptor(file), samples, bufferSize, stride, progress,
                    message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromStream(
    ByteStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message) {
    return decode16(InputArgument::hostStream(stream), samples, bufferSize, stride, progress,
                    message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromMemory(
    const void *data, size_t size, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message) {
    return decode16(InputArgument::memory(data, size), samples, bufferSize, stride, progress,
                    message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromCStream(
    const ZirConvCStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message) {
    return decode16(InputArgument::cStream(stream), samples, bufferSize, stride, progress, message);
}

}  // extern "C"
