// The encoder's output buffer: marker segments go in as bytes, entropy-coded
// data as bit strings, most significant bit first, with a zero byte stuffed
// after every 0xFF of coded data. Full pieces go to the byte sink.
//
// The hot loop works on a copy of the bit state (BitCursor) so that the
// accumulator and the write pointer stay in registers; it must ask for room
// (reserve) before each row, for the most a row can take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lossless/encoder/byte_sink.h"

namespace zirconv::lossless {

// Bit state between calls: up to 31 pending bits in the low end of `bits`.
struct BitCursor {
    uint64_t bits = 0;
    int32_t count = 0;
    uint8_t *out = nullptr;

    // `value` holds `length` (0..31) bits, nothing above them.
    [[gnu::always_inline]] inline void put(uint32_t value, int32_t length) {
        bits = (bits << length) | value;
        count += length;
        if (count >= 32) {
            count -= 32;
            emitWord(static_cast<uint32_t>(bits >> count));
        }
    }

    [[gnu::always_inline]] inline void emitWord(uint32_t word) {
        // A word with no 0xFF byte goes out whole; the test looks for a zero
        // byte in the complement.
        uint32_t inverted = ~word;
        if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
            uint32_t bigEndian = __builtin_bswap32(word);
            std::memcpy(out, &bigEndian, 4);
            out += 4;
        } else {
            emitStuffed(word);
        }
    }

    void emitStuffed(uint32_t word);
};

class EncoderBitWriter {
public:
    // `largestReserve` is the most any single reserve will ask for.
    EncoderBitWriter(EncoderByteSink &sink, size_t largestReserve);

    // Bytes of a marker segment; the bit state must be byte-aligned.
    void putBytes(const uint8_t *bytes, size_t count);
    void putMarker(uint8_t code) {
        const uint8_t marker[2] = {0xFF, code};
        putBytes(marker, 2);
    }

    // Room for `count` more bytes in the buffer, handing full pieces to the
    // sink first. False once the sink has refused a piece.
    bool reserve(size_t count);

    BitCursor &cursor() { return cursor_; }

    // Fills the last byte of coded data with one bits (T.81's padding).
    void padToByte();

    // Hands every byte to the sink. False once the sink has refused a piece.
    bool finish();

    bool failed() const { return failed_; }

private:
    bool drain();

    EncoderByteSink &sink_;
    std::vector<uint8_t> buffer_;
    size_t pieceSize_;
    BitCursor cursor_;
    bool failed_ = false;
};

}  // namespace zirconv::lossless
