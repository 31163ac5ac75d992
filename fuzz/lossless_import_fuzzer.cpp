// Lossless import from a host stream holding arbitrary bytes. The destination
// is sized from the frame header, with no slack, so every write outside the
// image is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_buffer.h"
#include "fuzz/lossless_frame.h"
#include "support/memory_stream.h"
#include "zirconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zirconv_fuzz::LosslessFrame frame;
    if (!zirconv_fuzz::findLosslessFrame(data, size, frame)) {
        // Nothing sized a buffer: the decoder must fail before writing.
        zirconv_test::MemoryStream stream(std::vector<uint8_t>(data, data + size));
        int32_t result = ZirConv_LosslessJPEG_Import_FromStream(&stream, nullptr, 0, 0, 0, nullptr);
        if (result != 0) __builtin_trap();
        return 0;
    }
    // A three-component scan writes three bytes per column, any other one.
    size_t bytesPerColumn = frame.scanComponents == 1 || frame.scanComponents == 2 ||
                                    frame.scanComponents == 4
                                ? 1
                                : 3;
    auto image = zirconv_fuzz::makeImageBuffer(frame.width * bytesPerColumn, frame.height);
    if (!image.bytes) return 0;
    zirconv_test::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    int32_t result = ZirConv_LosslessJPEG_Import_FromStream(&stream, image.bytes.get(), 0, 0,
                                                             image.stride, nullptr);
    if (result != 0 && result != 1) __builtin_trap();
    return 0;
}
