// The exported lossless calls of 1.1: header information and the
// full-precision decode, each from a descriptor, a host's stream, memory or a
// C host's callbacks. All four inputs become a ByteStream for the decoder.
#include <cstddef>
#include <cstring>

#include "common/status.h"
#include "lossless/decoder/decode_driver.h"
#include "lossless/decoder/output_layout.h"
#include "streams/callback_stream.h"
#include "streams/file_stream.h"
#include "zirconv.h"

namespace zirconv::lossless {

namespace {

// The first version's ZirConvLosslessInfo: every member up to fullTotalBytes.
constexpr size_t kInfoMinimumSize = sizeof(ZirConvLosslessInfo);

ZirConvStatus finish(const LosslessImportOutcome &outcome, ZirConvMessage *message) {
    if (outcome.status == ZIRCONV_OK) {
        clearMessage(message);
    } else if (!outcome.failureText.empty()) {
        setMessage(message, outcome.failureText);
    } else {
        setMessage(message, statusText(outcome.status));
    }
    return outcome.status;
}

ZirConvStatus refuse(ZirConvStatus status, const char *text, ZirConvMessage *message) {
    setMessage(message, text);
    return status;
}

void fillInfo(const LosslessHeaderSummary &summary, ZirConvLosslessInfo &info) {
    // Only what the caller's struct has room for; `size` stays the caller's.
    ZirConvLosslessInfo filled;
    std::memset(&filled, 0, sizeof filled);
    filled.size = info.size;
    filled.width = summary.width;
    filled.height = summary.height;
    filled.components = summary.components;
    filled.precision = summary.precision;
    filled.predictor = summary.predictor;
    filled.pointTransform = summary.pointTransform;
    filled.restartInterval = summary.restartInterval;
    filled.scanComponents = summary.scanComponents;
    filled.frameMarker = summary.frameMarker;
    filled.firstHorizontalSampling = summary.firstHorizontalSampling;
    LosslessImageInfo frame;
    frame.width = summary.width;
    frame.height = summary.height;
    frame.componentCount = static_cast<int16_t>(summary.components);
    OutputLayout legacy = legacyLayoutOf(frame);
    OutputLayout full = fullLayoutOf(frame);
    filled.legacyBytesPerPixel = legacy.bytesPerPixel;
    filled.legacyBytesPerRow = static_cast<int32_t>(legacy.bytesPerRow);
    filled.legacyTotalBytes = legacy.totalBytes;
    filled.fullBytesPerPixel = full.bytesPerPixel;
    filled.fullBytesPerRow = static_cast<int32_t>(full.bytesPerRow);
    filled.fullTotalBytes = full.totalBytes;
    size_t room = info.size < sizeof filled ? info.size : sizeof filled;
    std::memcpy(&info, &filled, room);
}

ZirConvStatus readInfo(ByteStream *stream, ZirConvLosslessInfo *info, ZirConvMessage *message) {
    if (info == nullptr || info->size < kInfoMinimumSize) {
        return refuse(ZIRCONV_BAD_ARGUMENT, "Error: info struct missing or its size too small\n",
                      message);
    }
    DecodeTarget target;
    target.kind = OutputKind::None;
    LosslessImportOutcome outcome = decodeLossless(stream, target, nullptr);
    // On a failure the struct still gets what the headers said before it.
    fillInfo(outcome.summary, *info);
    return finish(outcome, message);
}

ZirConvStatus decode16(ByteStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
                       ProgressCallback progress, ZirConvMessage *message) {
    if (samples == nullptr) {
        return refuse(ZIRCONV_BAD_ARGUMENT, "Error: No output buffer\n", message);
    }
    DecodeTarget target;
    target.kind = OutputKind::FullSamples;
    target.buffer = reinterpret_cast<uint8_t *>(samples);
    target.stride = stride;
    target.bufferSize = bufferSize;
    LosslessImportOutcome outcome = decodeLossless(stream, target, progress);
    return finish(outcome, message);
}

}  // namespace

}  // namespace zirconv::lossless

using zirconv::CallbackStream;
using zirconv::FileStream;
using zirconv::MemoryInputStream;
using zirconv::lossless::decode16;
using zirconv::lossless::readInfo;

namespace {

ZirConvStatus noStream(ZirConvMessage *message) {
    zirconv::setMessage(message, "Error: No input stream\n");
    return ZIRCONV_BAD_ARGUMENT;
}

}  // namespace

extern "C" {

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromFile(int32_t file,
                                                                 ZirConvLosslessInfo *info,
                                                                 ZirConvMessage *message) {
    FileStream stream(file, 1);
    if (!stream.IsOpen()) return noStream(message);
    return readInfo(&stream, info, message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromStream(ByteStream *stream,
                                                                   ZirConvLosslessInfo *info,
                                                                   ZirConvMessage *message) {
    if (stream == nullptr) return noStream(message);
    return readInfo(stream, info, message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromMemory(const void *data, size_t size,
                                                                   ZirConvLosslessInfo *info,
                                                                   ZirConvMessage *message) {
    if (data == nullptr && size != 0) return noStream(message);
    MemoryInputStream stream(data, size);
    return readInfo(&stream, info, message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_ReadInfo_FromCStream(const ZirConvCStream *stream,
                                                                    ZirConvLosslessInfo *info,
                                                                    ZirConvMessage *message) {
    if (!CallbackStream::usable(stream) || stream->read == nullptr) return noStream(message);
    CallbackStream adapter(*stream);
    return readInfo(&adapter, info, message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromFile(int32_t file, uint16_t *samples,
                                                                 size_t bufferSize, int32_t stride,
                                                                 ProgressCallback progress,
                                                                 ZirConvMessage *message) {
    FileStream stream(file, 1);
    if (!stream.IsOpen()) return noStream(message);
    return decode16(&stream, samples, bufferSize, stride, progress, message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromStream(
    ByteStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message) {
    if (stream == nullptr) return noStream(message);
    return decode16(stream, samples, bufferSize, stride, progress, message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromMemory(
    const void *data, size_t size, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message) {
    if (data == nullptr && size != 0) return noStream(message);
    MemoryInputStream stream(data, size);
    return decode16(&stream, samples, bufferSize, stride, progress, message);
}

ZIRCONV_API ZirConvStatus ZirConv_LosslessJPEG_Decode16_FromCStream(
    const ZirConvCStream *stream, uint16_t *samples, size_t bufferSize, int32_t stride,
    ProgressCallback progress, ZirConvMessage *message) {
    if (!CallbackStream::usable(stream) || stream->read == nullptr) return noStream(message);
    CallbackStream adapter(*stream);
    return decode16(&adapter, samples, bufferSize, stride, progress, message);
}

}  // extern "C"
