// A caller's block of memory as a ByteStream, read in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zirconv.h"

namespace zirconv {

// Reads a caller's memory block in place; writes fail. Blocks larger than
// 2 GiB read through to their end, though positions beyond 2^31 - 1 cannot be
// sought.
class MemoryInputStream : public ByteStream {
public:
    MemoryInputStream(const void *data, size_t size)
        : data_(static_cast<const uint8_t *>(data)), size_(data == nullptr ? 0 : size) {}

    int32_t Read(void *buffer, uint32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Write(const void *, uint32_t) override { return 0; }
    int32_t Close() override { return 0; }
    int32_t IsOpen() override { return 1; }
    int32_t GetLength() override;

    // Direct access for readers that can take the bytes where they lie.
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }
    size_t position() const { return pos_; }
    void advance(size_t count) { pos_ = count > size_ - pos_ ? size_ : pos_ + count; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace zirconv
