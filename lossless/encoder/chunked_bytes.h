// Where a band of coded rows is kept until it is joined into the file:
// pieces of 1 MiB filled one after another, so that growing copies nothing
// and at most the last piece is partly empty. The band's coded size plus
// 1 MiB at most.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lossless/encoder/byte_sink.h"

namespace zirconv::lossless {

class ChunkedBytes : public EncoderByteSink {
public:
    // A multiple of 4: a band written in whole words keeps every word
    // within one piece.
    static constexpr size_t kPieceBytes = size_t{1} << 20;

    // Always takes the bytes (running out of memory throws std::bad_alloc).
    bool put(const uint8_t *bytes, size_t count) override;

    const std::vector<std::vector<uint8_t>> &pieces() const { return pieces_; }
    // Frees every piece.
    void clear() { std::vector<std::vector<uint8_t>>().swap(pieces_); }

private:
    std::vector<std::vector<uint8_t>> pieces_;
};

}  // namespace zirconv::lossless
