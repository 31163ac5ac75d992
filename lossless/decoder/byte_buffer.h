// A growable run of bytes whose growth leaves the new bytes as they are:
// coded data is read or copied into it straight after it grows, so zeroing
// them first (as std::vector does) would only be more work. Its memory is
// mapped pages of its own (see grow).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/scratch_memory.h"

namespace zirconv::lossless {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { platform::unmapPages(bytes_, capacity_); }
    ByteBuffer(const ByteBuffer &) = delete;
    ByteBuffer &operator=(const ByteBuffer &) = delete;
    ByteBuffer(ByteBuffer &&other) noexcept { *this = std::move(other); }
    ByteBuffer &operator=(ByteBuffer &&other) noexcept {
        if (this != &other) {
            platform::unmapPages(bytes_, capacity_);
            bytes_ = std::exchange(other.bytes_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }

    uint8_t *data() { return bytes_; }
    const uint8_t *data() const { return bytes_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Bytes past the old size are left unset.
    void resize(size_t size) {
        if (size > capacity_) grow(size);
        size_ = size;
    }
    void append(const uint8_t *from, size_t count) {
        const size_t had = size_;
        resize(had + count);
        if (count != 0) std::memcpy(data() + had, from, count);
    }
    void append(size_t count, uint8_t value) {
        const size_t had = size_;
        resize(had + count);
        if (count != 0) std::memset(data() + had, value, count);
    }
    void push_back(uint8_t value) { append(1, value); }
    void assign(const uint8_t *from, const uint8_t *to) {
        size_ = 0;
        append(from, static_cast<size_t>(to - from));
    }
    // Drops the first `count` bytes.
    void eraseFront(size_t count) {
        count = std::min(count, size_);
        if (count != size_) std::memmove(data(), data() + count, size_ - count);
        size_ -= count;
    }

private:
    // The room is mapped pages, at least kLeastRoom of them: a buffer that
    // slides over the data uses the same few pages over and over, and the
    // room it never reaches costs nothing. Growth doubles the bytes held.
    static constexpr size_t kLeastRoom = size_t{1} << 18;
    void grow(size_t size) {
        const size_t capacity = std::max({size, 2 * size_, kLeastRoom});
        auto *bytes = static_cast<uint8_t *>(platform::mapPages(capacity));
        if (size_ != 0) std::memcpy(bytes, bytes_, size_);
        platform::unmapPages(bytes_, capacity_);
        bytes_ = bytes;
        capacity_ = capacity;
    }

    uint8_t *bytes_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace zirconv::lossless
