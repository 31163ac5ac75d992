// Baseline JPEG import from a host stream holding arbitrary bytes. The image
// size comes from libjpeg's own header reader, as a host would get it, and
// sizes a destination with no slack. Error messages are recorded, not shown.
#include <cstdio>
#include <cstddef>
#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

struct HeaderError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void headerErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<HeaderError *>(cinfo->err)->jump, 1);
}
void silence(j_common_ptr) {}

// The output size a decoder would deliver, or false when libjpeg cannot read
// the header.
bool readOutputSize(const uint8_t *data, size_t size, JDIMENSION &width, JDIMENSION &height,
                    int &components) {
    jpeg_decompress_struct cinfo;
    HeaderError err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = headerErrorExit;
    err.base.output_message = silence;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_calc_output_dimensions(&cinfo);
    width = cinfo.output_width;
    height = cinfo.output_height;
    components = cinfo.output_components;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;  // libjpeg's memory source refuses empty input
    ZirConv_SetMessageHandler(recordMessage);
    JDIMENSION width = 0, height = 0;
    int components = 0;
    zirconv_fuzz::ImageBuffer image;
    if (readOutputSize(data, size, width, height, components)) {
        image = zirconv_fuzz::makeImageBuffer(static_cast<size_t>(width) * components, height);
        if (!image.bytes) return 0;
    }
    zirconv_test::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    char *comment = nullptr;
    int32_t commentLength = 0;
    int32_t result = ZirConv_JPEG_Import_FromStream(&stream, image.bytes.get(), 0, 0, image.stride,
                                                    nullptr, &comment, &commentLength);
    if (result != 0 && result != 1) __builtin_trap();
    if (result == 1 && !image.bytes) __builtin_trap();  // decoded what libjpeg could not parse
    if (comment != nullptr && commentLength < 0) __builtin_trap();
    ZirConv_FreeComment(comment);
    return 0;
}
