// Full-precision decode of arbitrary bytes, from memory and from a C host's
// stream that delivers a few bytes a call, into a buffer sized from the info
// call with an inaccessible page right after it. Both inputs must give the
// same status and the same samples, none above the precision, and fail only
// where the info call could not see it coming. So must the decode from
// memory with threads (bands and restart bands), and the one-chain decode.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_buffer.h"
#include "fuzz/guarded_buffer.h"
#include "support/one_chain_decode.h"
#include "zirconv.h"

namespace {

struct ShortReads {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

int32_t readFew(void *user, void *buffer, uint32_t count) {
    auto *source = static_cast<ShortReads *>(user);
    size_t n = source->size - source->pos;
    if (n > count) n = count;
    if (n > 5) n = 5;
    std::memcpy(buffer, source->data + source->pos, n);
    source->pos += n;
    return static_cast<int32_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ZirConvLosslessInfo info{};
    info.size = sizeof info;
    if (ZirConv_LosslessJPEG_ReadInfo_FromMemory(data, size, &info, nullptr) != ZIRCONV_OK)
        return 0;
    if (info.fullBytesPerRow == 0 || info.fullTotalBytes > zirconv_fuzz::kMaxImageBytes) return 0;
    const size_t bytes = static_cast<size_t>(info.fullTotalBytes);
    zirconv_fuzz::GuardedBuffer fromMemory(bytes);
    zirconv_fuzz::GuardedBuffer fromCallbacks(bytes);
    if (fromMemory.empty() || fromCallbacks.empty()) return 0;
    std::memset(fromMemory.data(), 0, bytes);
    std::memset(fromCallbacks.data(), 0, bytes);

    ZirConvStatus memoryStatus = ZirConv_LosslessJPEG_Decode16_FromMemory(
        data, size, reinterpret_cast<uint16_t *>(fromMemory.data()), bytes, info.fullBytesPerRow,
        nullptr, nullptr);
    ShortReads source{data, size, 0};
    ZirConvCStream stream{};
    stream.size = sizeof stream;
    stream.user = &source;
    stream.read = readFew;
    ZirConvStatus callbackStatus = ZirConv_LosslessJPEG_Decode16_FromCStream(
        &stream, reinterpret_cast<uint16_t *>(fromCallbacks.data()), bytes, info.fullBytesPerRow,
        nullptr, nullptr);
    if (memoryStatus != callbackStatus) __builtin_trap();
    // The info call answers for this decode: after its OK, only coded data
    // it did not decode can make the decode fail.
    if (memoryStatus != ZIRCONV_OK && memoryStatus != ZIRCONV_CORRUPT_DATA &&
        memoryStatus != ZIRCONV_DATA_ENDS_EARLY && memoryStatus != ZIRCONV_OUT_OF_MEMORY) {
        __builtin_trap();
    }
    if (memoryStatus == ZIRCONV_OK &&
        std::memcmp(fromMemory.data(), fromCallbacks.data(), bytes) != 0) {
        __builtin_trap();
    }
    // With threads, and in one chain: the same status, and samples. Two
    // threads take the path where the first band goes on in the stead of
    // the last band, three the one where bands meet bands.
    for (const int threads : {2, 3}) {
        ZirConvLosslessDecodeOptions options{};
        options.size = sizeof options;
        options.threads = threads;
        std::memset(fromCallbacks.data(), 0, bytes);
        if (ZirConv_LosslessJPEG_Decode16WithOptions_FromMemory(
                data, size, reinterpret_cast<uint16_t *>(fromCallbacks.data()), bytes,
                info.fullBytesPerRow, &options, nullptr, nullptr) != memoryStatus) {
            __builtin_trap();
        }
        if (memoryStatus == ZIRCONV_OK &&
            std::memcmp(fromMemory.data(), fromCallbacks.data(), bytes) != 0) {
            __builtin_trap();
        }
    }
    std::memset(fromCallbacks.data(), 0, bytes);
    if (zirconv_test::decodeInOneChain(zirconv::InputArgument(data, size), fromCallbacks.data(),
                                       bytes, info.fullBytesPerRow, nullptr,
                                       nullptr) != memoryStatus) {
        __builtin_trap();
    }
    if (memoryStatus == ZIRCONV_OK &&
        std::memcmp(fromMemory.data(), fromCallbacks.data(), bytes) != 0) {
        __builtin_trap();
    }
    // No sample exceeds the precision, whatever the data. The info call
    // gives the first scan's point transform, which is every sample's only
    // when the frame comes in one scan.
    if (memoryStatus == ZIRCONV_OK && info.scanComponents == info.components) {
        const uint32_t largest = ((1u << info.precision) - 1) << info.pointTransform;
        const uint16_t *samples = reinterpret_cast<const uint16_t *>(fromMemory.data());
        for (size_t i = 0; i < bytes / 2; ++i) {
            if (samples[i] > largest) __builtin_trap();
        }
    }
    // A too small buffer is refused, never overrun.
    if (memoryStatus == ZIRCONV_OK) {
        ZirConvStatus shortStatus = ZirConv_LosslessJPEG_Decode16_FromMemory(
            data, size, reinterpret_cast<uint16_t *>(fromMemory.data()), bytes - 1,
            info.fullBytesPerRow, nullptr, nullptr);
        if (shortStatus != ZIRCONV_BUFFER_TOO_SMALL) __builtin_trap();
    }
    return 0;
}
