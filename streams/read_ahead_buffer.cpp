/*
 * Serves small reads from one heap block and refills it with a large file read when it runs dry.
 * The handle's own position stays at the end of the buffered data, so the logical position is that
 * position minus the undelivered bytes; Seek and Release both work it out this way. Bind must
 * succeed before data can be read, and a failed refill makes further refills return -1 until Seek
 * or Bind clears the flag.
 */
#include "streams/read_ahead_buffer.h"

#include <cstring>
#include <new>

#include "platform/file_io.h"

namespace zirconv {

using namespace platform;

ReadAheadBuffer::~ReadAheadBuffer() {
    if (handle_ != kNoHandle) fileClose(handle_);
    delete[] start_;
}

bool ReadAheadBuffer::Bind(int32_t handle) {
    uint8_t *memory = new (std::nothrow) uint8_t[READ_AHEAD_SIZE];
    if (memory == nullptr) return false;
    delete[] start_;
    start_ = readPointer_ = end_ = memory;
    capacity_ = READ_AHEAD_SIZE;
    handle_ = handle;
    errorFlag_ = 0;
    return true;
}

void ReadAheadBuffer::Release() {
    if (handle_ != kNoHandle) {
        int32_t p = fileSeek(handle_, 0, 1);
        uint32_t r = Remaining();
        // With p at 32000 and 31900 bytes undelivered, the handle goes back to 100.
        if (r > 0 && p >= 0) fileSeek(handle_, p - static_cast<int32_t>(r), 0);
    }
    delete[] start_;
    start_ = readPointer_ = end_ = nullptr;
    capacity_ = 0;
    handle_ = kNoHandle;
}

void ReadAheadBuffer::CloseFile() {
    if (handle_ != kNoHandle) fileClose(handle_);
    handle_ = kNoHandle;
}

int32_t ReadAheadBuffer::Read(void *buffer, uint32_t count) {
    // Strictly fewer, so ReadThrough can count on count >= Remaining(); it copies all the buffered
    // bytes without comparing them with count.
    if (count < Remaining()) {
        std::memcpy(buffer, readPointer_, count);
        readPointer_ += count;
        return static_cast<int32_t>(count);
    }
    return ReadThrough(static_cast<uint8_t *>(buffer), count);
}

int32_t ReadAheadBuffer::ReadThrough(uint8_t *destination, uint32_t count) {
    if (errorFlag_) return -1;
    if (start_ == nullptr) return -1;
    uint32_t total = 0;
    while (count > 0) {
        uint32_t r = Remaining();
        if (r > 0) {
            std::memcpy(destination, readPointer_, r);
            destination += r;
            total += r;
            count -= r;
        }
        readPointer_ = start_;
        int32_t got = fileRead(handle_, start_, capacity_);
        if (got < 0) {
            end_ = start_;
            errorFlag_ = 1;
            return -1;
        }
        end_ = start_ + got;
        if (count == 0 || got == 0) break;
        uint32_t take = count < static_cast<uint32_t>(got) ? count : static_cast<uint32_t>(got);
        std::memcpy(destination, readPointer_, take);
        readPointer_ += take;
        destination += take;
        total += take;
        count -= take;
    }
    return static_cast<int32_t>(total);
}

int32_t ReadAheadBuffer::Seek(int32_t offset, int32_t origin) {
    errorFlag_ = 0;
    int32_t p = fileSeek(handle_, 0, 1);
    int64_t r = Remaining();
    int64_t f = end_ - start_;
    if (origin == 0 || origin == 1) {
        if (p >= 0) {
            int64_t target = origin == 0 ? offset : (p - r) + offset;
            // The buffer holds the file from p - f to p. With p 32000 and f 32000, target 100 puts
            // the read pointer 31900 bytes before end_.
            if (target >= p - f && target <= p) {
                readPointer_ = end_ - (p - target);
                return static_cast<int32_t>(target);
            }
        }
    } else if (origin != 2) {
        return -1;
    }
    int32_t result;
    if (origin == 1) {
        // The handle is r bytes ahead of the reader, so a relative move is shortened by r.
        int64_t relative = static_cast<int64_t>(offset) - r;
        result = relative < INT32_MIN ? -1 : fileSeek(handle_, static_cast<int32_t>(relative), 1);
    } else {
        result = fileSeek(handle_, offset, origin);
    }
    Empty();
    return result;
}

}  // namespace zirconv
