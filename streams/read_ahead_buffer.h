// Read-ahead between a FileStream and the operating system: readers take
// small pieces (4 KiB or less) and the file is asked for 32000 bytes at a time.
//
// Positions, never buffer addresses, decide whether a seek lands inside the
// buffered window, so no seek can move the read pointer out of the buffer.
#pragma once

#include <cstdint>

#include "zirconv.h"

namespace zirconv {

constexpr uint32_t READ_AHEAD_SIZE = 32000;

class ReadAheadBuffer : public ZirConvObject {
public:
    ReadAheadBuffer() = default;
    ~ReadAheadBuffer() override;
    ReadAheadBuffer(const ReadAheadBuffer &) = delete;
    ReadAheadBuffer &operator=(const ReadAheadBuffer &) = delete;

    // Allocates the buffer, then takes the handle. Returns false (handle not
    // taken, nothing changed) when the memory cannot be had.
    bool Bind(int32_t handle);
    // Puts the file position back to the logical position (just after the
    // last byte delivered), frees the memory and lets go of the handle
    // without closing it.
    void Release();
    // Closes the handle the buffer holds.
    void CloseFile();

    bool IsBound() const { return start_ != nullptr; }
    int32_t Handle() const { return handle_; }
    // Bytes buffered and not yet delivered.
    uint32_t Remaining() const { return static_cast<uint32_t>(end_ - readPointer_); }

    // Serves `count` bytes, all from the buffer when fewer than the buffered
    // bytes are asked for, otherwise through refills.
    int32_t Read(void *buffer, uint32_t count);
    int32_t Seek(int32_t offset, int32_t origin);

private:
    int32_t ReadThrough(uint8_t *destination, uint32_t count);
    void Empty() { readPointer_ = end_ = start_; }

    uint32_t capacity_ = 0;
    uint8_t *start_ = nullptr;
    uint8_t *readPointer_ = nullptr;
    uint8_t *end_ = nullptr;
    int32_t handle_ = -1;
    int32_t errorFlag_ = 0;
};

}  // namespace zirconv
