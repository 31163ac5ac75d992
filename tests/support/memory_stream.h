// A host-side ByteStream over memory, written against the public header only,
// as a host application would write one. It records what the library asks of
// it so tests can check the calling contract.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "zirconv.h"

namespace zirconv_test {

// Reads, writes and seeks share one position. Calls are counted or logged before the failure
// switches are looked at, so refused calls show up in the records too.
class MemoryStream : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes, int32_t position = 0)
        : data(std::move(bytes)), pos(position) {}

    int32_t Read(void *buffer, uint32_t count) override {
        ++readCalls;
        if (failReads) return -1;
        // Seek allows positions past the end, so this also keeps the subtraction below from
        // wrapping around.
        if (pos >= static_cast<int64_t>(data.size())) return 0;
        size_t avail = data.size() - static_cast<size_t>(pos);
        size_t n = count < avail ? count : avail;
        std::memcpy(buffer, data.data() + pos, n);
        pos += static_cast<int32_t>(n);
        return static_cast<int32_t>(n);
    }

    int32_t Seek(int32_t offset, int32_t origin) override {
        ++seekCalls;
        if (failSeeks) return -1;
        // Held in 64 bits so that position plus offset cannot overflow before the range check; a
        // refused seek leaves pos unchanged.
        int64_t target;
        switch (origin) {
            case 0:
                target = offset;
                break;
            case 1:
                target = static_cast<int64_t>(pos) + offset;
                break;
            case 2:
                target = static_cast<int64_t>(data.size()) + offset;
                break;
            default:
                return -1;
        }
        if (target < 0 || target > INT32_MAX) return -1;
        pos = static_cast<int32_t>(target);
        return pos;
    }

    int32_t Write(const void *buffer, uint32_t count) override {
        writeSizes.push_back(count);
        // The current write is already in the list: with failWritesFrom 2, sizes 1 and 2 pass and
        // the third write is refused.
        if (failWritesFrom >= 0 && static_cast<int64_t>(writeSizes.size()) > failWritesFrom)
            return 0;
        size_t end = static_cast<size_t>(pos) + count;
        // Grows the data but never cuts it: 10 bytes written to at position 8 with count 4 become
        // 12. A gap left by a seek past the end is filled with zeros.
        if (end > data.size()) data.resize(end);
        // An empty write may come with a null pointer, which memcpy does not allow even for zero
        // bytes.
        if (count) std::memcpy(data.data() + pos, buffer, count);
        pos += static_cast<int32_t>(count);
        // Success is reported as 1, not as the number of bytes written.
        return 1;
    }

    int32_t Close() override {
        ++closeCalls;
        return 0;
    }
    int32_t IsOpen() override { return 1; }
    int32_t GetLength() override { return static_cast<int32_t>(data.size()); }

    std::vector<uint8_t> data;
    int32_t pos = 0;
    bool failReads = false;
    bool failSeeks = false;
    // Writes after this many succeed are refused; -1 never refuses.
    int64_t failWritesFrom = -1;
    int readCalls = 0;
    int seekCalls = 0;
    int closeCalls = 0;
    std::vector<uint32_t> writeSizes;
};

}  // namespace zirconv_test
