// Where the encoder's bytes go: a caller's memory block, or a stream (a
// descriptor, a host's ByteStream, a C host's callbacks, all seen as a
// ByteStream). The encoder hands over its bytes in pieces of a few rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zirconv.h"

namespace zirconv::lossless {

class EncoderByteSink {
public:
    virtual ~EncoderByteSink() = default;
    // False when the bytes could not be taken; the encode then stops.
    virtual bool put(const uint8_t *bytes, size_t count) = 0;
};

// Fills a caller's block and never writes past it. Once a piece does not fit
// it keeps counting, so that the caller can be told the size the file needs.
class MemoryByteSink : public EncoderByteSink {
public:
    MemoryByteSink(void *buffer, size_t capacity)
        : buffer_(static_cast<uint8_t *>(buffer)), capacity_(buffer == nullptr ? 0 : capacity) {}

    bool put(const uint8_t *bytes, size_t count) override;

    // Bytes the file has so far, whether or not they fitted.
    size_t total() const { return total_; }
    bool overflowed() const { return total_ > capacity_; }

private:
    uint8_t *buffer_;
    size_t capacity_;
    size_t total_ = 0;
};

// Writes each piece to a stream (in parts below 2 GiB, as ByteStream counts
// are 32 bits).
class StreamByteSink : public EncoderByteSink {
public:
    explicit StreamByteSink(ByteStream *stream) : stream_(stream) {}
    bool put(const uint8_t *bytes, size_t count) override;

private:
    ByteStream *stream_;
};

}  // namespace zirconv::lossless
