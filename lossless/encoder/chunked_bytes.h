// Where a band of coded rows is kept until it is joined into the file:
// pieces filled one after another, so that growing copies nothing. The first
// piece holds 1 MiB and each next one twice the one before, so that the
// largest piece is at least half of all of them: the allocator, which keeps
// up to twice the largest block it has had to map, then keeps all of a
// band's memory mapped from one encode to the next, where pieces of one
// size were given back to the system and faulted in again every time. The
// band's coded size and at most as much again, plus 1 MiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lossless/encoder/byte_sink.h"

namespace zirconv::lossless {

class ChunkedBytes : public EncoderByteSink {
public:
    // Multiples of 4: a band written in whole words keeps every word within
    // one piece.
    static constexpr size_t kFirstPieceBytes = size_t{1} << 20;
    static constexpr size_t kLargestPieceBytes = size_t{1} << 28;

    // Always takes the bytes (running out of memory throws std::bad_alloc).
    bool put(const uint8_t *bytes, size_t count) override;

    const std::vector<std::vector<uint8_t>> &pieces() const { return pieces_; }
    // Frees every piece.
    void clear() {
        std::vector<std::vector<uint8_t>>().swap(pieces_);
        lastPieceBytes_ = 0;
    }

private:
    std::vector<std::vector<uint8_t>> pieces_;
    size_t lastPieceBytes_ = 0;  // what the last piece holds when full
};

}  // namespace zirconv::lossless
