// The exported entry points that read a baseline JPEG's image information.
#include <cstddef>
#include <cstring>

#include "jpeg/call_inputs.h"
#include "jpeg/image_info.h"

namespace {

using namespace zirconv;

// The first version's layout: everything up to and including hasComment.
constexpr size_t kFirstInfoSize = offsetof(ZirConvJpegInfo, hasComment) + sizeof(uint32_t);

// Reads the information and puts a stream that can seek back where it stood,
// so that the import that follows starts at the same byte.
auto infoReader(ZirConvJpegInfo *info, ZirConvMessage *message) {
    return [info, message](ByteStream &stream) {
        const int32_t start = stream.Seek(0, 1);
        ZirConvStatus status = readJpegInfo(stream, *info, message);
        if (start >= 0 && stream.Seek(start, 0) != start && status == ZIRCONV_OK) {
            setMessage(message, "cannot move the input back to where the JPEG data starts");
            status = ZIRCONV_IO_ERROR;
        }
        return status;
    };
}

// Checked before the input is touched; the struct is cleared up to the size
// the caller gave, so that nothing is left over from earlier when a call fails.
bool usableInfo(ZirConvJpegInfo *info, ZirConvMessage *message) {
    clearMessage(message);
    if (!structSizeAtLeast(info, kFirstInfoSize)) {
        setMessage(message, "the info struct is null or its size is too small");
        return false;
    }
    const uint32_t size = info->size;
    std::memset(info, 0, size < sizeof *info ? size : sizeof *info);
    info->size = size;
    return true;
}

}  // namespace

extern "C" {

ZIRCONV_API ZirConvStatus ZirConv_JPEG_ReadInfo_FromFile(int32_t file, ZirConvJpegInfo *info,
                                                         ZirConvMessage *message) {
    if (!usableInfo(info, message)) return ZIRCONV_BAD_ARGUMENT;
    return withDescriptor(file, message, infoReader(info, message));
}

ZIRCONV_API ZirConvStatus ZirConv_JPEG_ReadInfo_FromStream(ByteStream *stream,
                                                           ZirConvJpegInfo *info,
                                                           ZirConvMessage *message) {
    if (!usableInfo(info, message)) return ZIRCONV_BAD_ARGUMENT;
    return withHostStream(stream, message, infoReader(info, message));
}

ZIRCONV_API ZirConvStatus ZirConv_JPEG_ReadInfo_FromMemory(const void *data, size_t size,
                                                           ZirConvJpegInfo *info,
                                                           ZirConvMessage *message) {
    if (!usableInfo(info, message)) return ZIRCONV_BAD_ARGUMENT;
    return withMemory(data, size, message, infoReader(info, message));
}

ZIRCONV_API ZirConvStatus ZirConv_JPEG_ReadInfo_FromCStream(const ZirConvCStream *stream,
                                                            ZirConvJpegInfo *info,
                                                            ZirConvMessage *message) {
    if (!usableInfo(info, message)) return ZIRCONV_BAD_ARGUMENT;
    return withCStream(stream, message, infoReader(info, message));
}

}  // extern "C"
