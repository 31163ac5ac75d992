// Baseline JPEG import from a host stream holding arbitrary bytes. The image
// size comes from the library's own header reader, as a host gets it, and
// sizes a destination with no slack. Error messages are recorded, not shown.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_buffer.h"
#include "support/memory_stream.h"
#include "zirconv.h"

namespace {

std::string lastMessage;

void recordMessage(const char *caption, const char *text) {
    lastMessage = std::string(caption) + " " + text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ZirConv_SetMessageHandler(recordMessage);
    ZirConvJpegInfo info{};
    info.size = sizeof info;
    const bool headerRead =
        ZirConv_JPEG_ReadInfo_FromMemory(data, size, &info, nullptr) == ZIRCONV_OK;
    zirconv_fuzz::ImageBuffer image;
    if (headerRead) {
        if (info.bytesPerRow != static_cast<uint64_t>(info.width) * info.bytesPerPixel ||
            info.imageBytes != static_cast<uint64_t>(info.bytesPerRow) * info.height)
            __builtin_trap();
        image = zirconv_fuzz::makeImageBuffer(info.bytesPerRow, info.height);
        if (!image.bytes) return 0;
    }
    // Data whose header cannot be read still goes through the import, into
    // one byte with a stride that places nothing: it must fail.
    uint8_t spare = 0;
    uint8_t *pixels = image.bytes ? image.bytes.get() : &spare;
    zirconv_test::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    char *comment = nullptr;
    int32_t commentLength = 0;
    int32_t result = ZirConv_JPEG_Import_FromStream(&stream, pixels, 0, 0, image.stride, nullptr,
                                                    &comment, &commentLength);
    if (result != 0 && result != 1) __builtin_trap();
    if (result == 1 && !headerRead) __builtin_trap();  // decoded what the header reader refused
    if (comment != nullptr && commentLength < 0) __builtin_trap();
    ZirConv_FreeComment(comment);

    // The checked decode into the same buffer: the buffer fits, so it may
    // fail only for the data's sake, and then it writes nothing it reports.
    if (image.bytes) {
        ZirConvJpegDecodeReport report{};
        report.size = sizeof report;
        ZirConvStatus status =
            ZirConv_JPEG_Decode_FromMemory(data, size, image.bytes.get(), image.size, image.stride,
                                           ZIRCONV_JPEG_BOTTOM_UP_BGR, nullptr, &report, nullptr);
        if (status == ZIRCONV_BUFFER_TOO_SMALL || status == ZIRCONV_BAD_ARGUMENT) __builtin_trap();
        if (status == ZIRCONV_OK && (report.width != info.width || report.height != info.height))
            __builtin_trap();
    }
    return 0;
}
