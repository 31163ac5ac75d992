// Sizes a file, or a part of one, without keeping it: counts its bytes and
// its 0xFF bytes. Each 0xFF of coded data is followed by a stuffed zero, so
// a coded piece is at least its size without stuffing plus its 0xFF bytes
// beyond those of its markers; once that passes `limit`, the sink refuses
// a piece, which ends the coding early.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lossless/encoder/byte_sink.h"

namespace zirconv::lossless {

constexpr uint64_t kNoLimit = UINT64_MAX;

class SizingSink : public EncoderByteSink {
public:
    SizingSink() = default;
    // `leastBytes`: the size without stuffed bytes; `markerFFs`: at least as
    // many 0xFF bytes as its marker segments and markers have.
    SizingSink(uint64_t leastBytes, uint64_t markerFFs, uint64_t limit)
        : leastBytes_(leastBytes), markerFFs_(markerFFs), limit_(limit) {}

    bool put(const uint8_t *bytes, size_t count) override {
        uint64_t ffs = 0;
        for (size_t i = 0; i < count; ++i) ffs += bytes[i] == 0xFF;
        total_ += count;
        ffs_ += ffs;
        const uint64_t stuffed = ffs_ > markerFFs_ ? ffs_ - markerFFs_ : 0;
        return limit_ == kNoLimit || leastBytes_ + stuffed <= limit_;
    }
    uint64_t total() const { return total_; }
    uint64_t ffs() const { return ffs_; }

private:
    uint64_t leastBytes_ = 0, markerFFs_ = 0, limit_ = kNoLimit;
    uint64_t total_ = 0, ffs_ = 0;
};

}  // namespace zirconv::lossless
