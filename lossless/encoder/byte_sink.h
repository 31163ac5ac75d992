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
    // Drops everything put so far so that a file can be written again from
    // its start; false when the output cannot (a stream keeps what it took).
    virtual bool rewind() { return false; }
};

// Fills a caller's block and never writes past it. Once a piece does not fit
// it keeps counting, so that the caller can be told the size the file needs.
class MemoryByteSink : public EncoderByteSink {
public:
    MemoryByteSink(void *buffer, size_t capacity)
        : buffer_(static_cast<uint8_t *>(buffer)), capacity_(buffer == nullptr ? 0 : capacity) {}

    bool put(const uint8_t *bytes, size_t count) override;
    bool rewind() override {
        total_ = 0;
        return true;
    }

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

// Counts the bytes put, passing them on to another sink, or to none (a
// file sized without being written).
class CountingByteSink : public EncoderByteSink {
public:
    explicit CountingByteSink(EncoderByteSink *next = nullptr) : next_(next) {}
    bool put(const uint8_t *bytes, size_t count) override {
        total_ += count;
        return next_ == nullptr || next_->put(bytes, count);
    }
    bool rewind() override {
        if (next_ != nullptr && !next_->rewind()) return false;
        total_ = 0;
        return true;
    }
    uint64_t total() const { return total_; }

private:
    EncoderByteSink *next_;
    uint64_t total_ = 0;
};

}  // namespace zirconv::lossless
