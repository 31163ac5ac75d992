// A growable run of bytes whose growth leaves the new bytes as they are:
// coded data is read or copied into it straight after it grows, so zeroing
// them first (as std::vector does) would only be more work.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zirconv::lossless {

class ByteBuffer {
public:
    ByteBuffer() = default;

    uint8_t *data() { return bytes_.get(); }
    const uint8_t *data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }

    // Room for `size` bytes without growing; the bytes held stay.
    void reserve(size_t size) {
        if (size > capacity_) grow(size);
    }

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
    // To twice the bytes held (or what is asked), as std::vector grows: the
    // sizes the allocator sees then repeat from one decode to the next, and
    // it hands back memory already mapped. Doubling the room instead gave
    // sizes it served with fresh pages each time (2.3 times the page
    // faults, a quarter slower on a small image).
    void grow(size_t size) {
        const size_t capacity = std::max(size, 2 * size_);
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[capacity]);
        if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }

    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace zirconv::lossless
