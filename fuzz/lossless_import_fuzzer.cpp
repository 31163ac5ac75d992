// Lossless import from a host stream holding arbitrary bytes, into a buffer
// sized from the library's own info call (from the frame header it reports,
// also when the call fails after it), as a careful host sizes it, with an
// inaccessible page right after it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_buffer.h"
#include "fuzz/guarded_buffer.h"
#include "support/memory_stream.h"
#include "zirconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ZirConvLosslessInfo info{};
    info.size = sizeof info;
    ZirConvStatus status = ZirConv_LosslessJPEG_ReadInfo_FromMemory(data, size, &info, nullptr);
    zirconv_test::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    if (status != ZIRCONV_OK && info.legacyTotalBytes == 0) {
        // Refused before the frame header was read: the import fails too,
        // before it writes anything, so one byte is enough.
        zirconv_fuzz::GuardedBuffer one(1);
        int32_t result =
            ZirConv_LosslessJPEG_Import_FromStream(&stream, one.data(), 0, 0, 1, nullptr);
        if (result != 0) __builtin_trap();
        return 0;
    }
    if (status == ZIRCONV_OK && info.legacyTotalBytes == 0) {
        // The import refuses a frame the full-precision decode takes: it
        // fails, before writing, into a buffer that holds any row it could
        // have meant.
        const size_t bytes =
            size_t{3} * static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
        if (bytes > zirconv_fuzz::kMaxImageBytes) return 0;
        zirconv_fuzz::GuardedBuffer image(bytes);
        if (image.empty()) return 0;
        int32_t result = ZirConv_LosslessJPEG_Import_FromStream(&stream, image.data(), 0, 0,
                                                                3 * info.width, nullptr);
        if (result != 0) __builtin_trap();
        return 0;
    }
    // Otherwise the frame header was read and says what the import writes.
    // The info call answers for the full-precision decode, which stops where
    // the coded data ends or at a frame of another process; the legacy import
    // may decode such a frame all the same, within the frame's size.
    if (info.legacyTotalBytes > zirconv_fuzz::kMaxImageBytes) return 0;
    zirconv_fuzz::GuardedBuffer image(static_cast<size_t>(info.legacyTotalBytes));
    if (image.empty()) return 0;
    int32_t result = ZirConv_LosslessJPEG_Import_FromStream(&stream, image.data(), 0, 0,
                                                            info.legacyBytesPerRow, nullptr);
    if (result != 0 && result != 1) __builtin_trap();
    return 0;
}
