// Where the encoder's bytes go, in pieces of a few rows: the caller's output
// (an OutputSink: memory, a descriptor, a host's stream or a C host's
// callbacks), or a sink that only counts or sizes what a file would be.
#pragma once

#include <cstddef>
#include <cstdint>

#include "streams/output_sink.h"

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

// The caller's output.
class OutputByteSink : public EncoderByteSink {
public:
    explicit OutputByteSink(OutputSink &output) : output_(output) {}
    bool put(const uint8_t *bytes, size_t count) override { return output_.put(bytes, count); }
    bool rewind() override { return output_.rewind(); }

private:
    OutputSink &output_;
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
