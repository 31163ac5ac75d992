// ByteStream adapters for the inputs of the 1.1 entry points that are not a
// descriptor or a host's ByteStream: a C host's callback struct and a block of
// memory read in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zirconv.h"

namespace zirconv {

// Forwards to a C host's callbacks. A missing callback fails its operation.
// Positions beyond what ByteStream's 32-bit seek can express fail the seek.
class CallbackStream : public ByteStream {
public:
    explicit CallbackStream(const ZirConvCStream &callbacks) : callbacks_(callbacks) {}

    // A C stream the library can use: the struct is there and its size
    // covers the callbacks.
    static bool usable(const ZirConvCStream *callbacks);

    int32_t Read(void *buffer, uint32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Write(const void *buffer, uint32_t count) override;
    int32_t Close() override { return 0; }
    int32_t IsOpen() override { return 1; }
    int32_t GetLength() override;

private:
    ZirConvCStream callbacks_;
};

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
