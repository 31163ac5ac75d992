/*
 * Serves reads and seeks from a caller's block by moving pos_, which stays between 0 and size_.
 */
#include "streams/memory_input_stream.h"

#include <cstring>

namespace zirconv {

namespace {

constexpr int64_t kMaxPosition = INT32_MAX;

}  // namespace

int32_t MemoryInputStream::Read(void *buffer, uint32_t count) {
    size_t left = size_ - pos_;
    size_t n = count < left ? count : left;
    // The result is a signed 32-bit count, so a larger read is cut short and the reader asks
    // again.
    if (n > static_cast<size_t>(INT32_MAX)) n = INT32_MAX;
    if (n != 0) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return static_cast<int32_t>(n);
}

int32_t MemoryInputStream::Seek(int32_t offset, int32_t origin) {
    int64_t base = origin == 0   ? 0
                   : origin == 1 ? static_cast<int64_t>(pos_)
                   : origin == 2 ? static_cast<int64_t>(size_)
                                 : -1;
    if (base < 0) return -1;
    // In a block of 10 bytes, offset -4 from origin 2 gives 6; offset 1 gives 11, which is refused
    // with pos_ unmoved.
    int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(size_) || target > kMaxPosition) return -1;
    pos_ = static_cast<size_t>(target);
    return static_cast<int32_t>(target);
}

int32_t MemoryInputStream::GetLength() {
    return size_ > static_cast<size_t>(kMaxPosition) ? -1 : static_cast<int32_t>(size_);
}

}  // namespace zirconv
