/*
 * Works out how many bytes a decoded frame takes in each output form, and refuses a buffer that
 * cannot hold it. The layouts depend on the frame header alone, while outputComplete also reads
 * the componentDecoded flags, which record what earlier scans delivered. checkOutputBuffer brings
 * the layouts and refusals together, in an order where later arithmetic relies on earlier checks.
 */
#include "lossless/decoder/output_layout.h"

#include "lossless/decoder/error_hook.h"

namespace zirconv::lossless {

constexpr int kFullMaxComponents = 4;

OutputLayout legacyLayoutOf(const LosslessImageInfo &info) {
    OutputLayout layout;
    layout.bytesPerPixel = info.componentCount == 3 ? 3 : 1;
    layout.bytesPerRow = int64_t{info.width} * layout.bytesPerPixel;
    // Multiplied in 64 bits: 65535 by 65535 pixels of three bytes come to about 12.9 billion
    // bytes.
    layout.totalBytes =
        static_cast<uint64_t>(layout.bytesPerRow) * static_cast<uint64_t>(info.height);
    return layout;
}

OutputLayout fullLayoutOf(const LosslessImageInfo &info) {
    OutputLayout layout;
    // The all-zero layout doubles as the sign of refusal: checkFullSampleComponents looks for
    // bytesPerPixel 0.
    if (info.componentCount < 1 || info.componentCount > kFullMaxComponents) return layout;
    layout.bytesPerPixel = 2 * info.componentCount;
    layout.bytesPerRow = int64_t{info.width} * layout.bytesPerPixel;
    layout.totalBytes =
        static_cast<uint64_t>(layout.bytesPerRow) * static_cast<uint64_t>(info.height);
    return layout;
}

bool outputShowsComponent(OutputKind kind, const LosslessImageInfo &info, int index) {
    switch (kind) {
        case OutputKind::LegacyBytes:
            return info.componentCount == 3 || index == 0;
        case OutputKind::FullSamples:
            return true;
        case OutputKind::None:
            return false;
    }
    return false;
}

// With OutputKind::None no component is shown, so the result is true whatever has been decoded; a
// four-component legacy import waits for component 0 alone.
bool outputComplete(OutputKind kind, const LosslessImageInfo &info) {
    for (int i = 0; i < info.componentCount; ++i) {
        if (outputShowsComponent(kind, info, i) && !info.componentDecoded[static_cast<size_t>(i)]) {
            return false;
        }
    }
    return true;
}

void checkFullSampleComponents(const LosslessImageInfo &info) {
    if (fullLayoutOf(info).bytesPerPixel == 0) {
        fail(ZIRCONV_UNSUPPORTED, "Error: %d components: full-precision output takes 1 to 4\n",
             info.componentCount);
    }
}

void requireOutputBuffer(const void *buffer) {
    if (buffer == nullptr) fail(ZIRCONV_BAD_ARGUMENT, "Error: No output buffer\n");
}

void checkOutputBuffer(OutputKind kind, const LosslessImageInfo &info, const void *buffer,
                       int32_t stride, uint64_t bufferSize) {
    if (kind == OutputKind::None) return;
    requireOutputBuffer(buffer);
    OutputLayout layout;
    if (kind == OutputKind::LegacyBytes) {
        layout = legacyLayoutOf(info);
    } else {
        // Has to come before the layout is used: a five-component frame gets a row of 0 bytes,
        // which a positive stride of any length would pass.
        checkFullSampleComponents(info);
        layout = fullLayoutOf(info);
        if (stride % 2 != 0) {
            fail(ZIRCONV_BAD_ARGUMENT, "Error: Stride %d is odd: rows hold 16-bit samples\n",
                 stride);
        }
    }
    if (stride <= 0) fail(ZIRCONV_BAD_ARGUMENT, "Error: Stride %d is not positive\n", stride);
    if (stride < layout.bytesPerRow) {
        fail(ZIRCONV_BUFFER_TOO_SMALL, "Error: Stride %d is shorter than a row of %lld bytes\n",
             stride, static_cast<long long>(layout.bytesPerRow));
    }
    // Rows of 600 bytes at stride 640 and height 10 need 640 * 9 + 600 = 6360 bytes, not 6400. The
    // unsigned cast of stride relies on negative values having been refused above.
    if (kind == OutputKind::FullSamples) {
        // The smallest buffer that holds the image: the last row need not
        // be followed by the rest of a stride.
        uint64_t needed = static_cast<uint64_t>(stride) * static_cast<uint64_t>(info.height - 1) +
                          static_cast<uint64_t>(layout.bytesPerRow);
        if (bufferSize < needed) {
            fail(ZIRCONV_BUFFER_TOO_SMALL,
                 "Error: Buffer of %llu bytes is too small: the image needs %llu\n",
                 static_cast<unsigned long long>(bufferSize),
                 static_cast<unsigned long long>(needed));
        }
    }
}

}  // namespace zirconv::lossless
