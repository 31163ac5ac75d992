#include "lossless/encoder/byte_sink.h"

#include <cstring>

#include "streams/stream_io.h"

namespace zirconv::lossless {

bool MemoryByteSink::put(const uint8_t *bytes, size_t count) {
    // A piece that does not fit is dropped whole; from then on the total stays
    // above the capacity and nothing more is copied.
    if (total_ <= capacity_ && count <= capacity_ - total_ && count != 0) {
        std::memcpy(buffer_ + total_, bytes, count);
    }
    total_ += count;
    return true;
}

bool StreamByteSink::put(const uint8_t *bytes, size_t count) {
    constexpr size_t kLargestWrite = size_t{1} << 30;
    while (count != 0) {
        uint32_t part = static_cast<uint32_t>(count < kLargestWrite ? count : kLargestWrite);
        if (StreamWrite(stream_, bytes, part) != part) return false;
        bytes += part;
        count -= part;
    }
    return true;
}

}  // namespace zirconv::lossless
