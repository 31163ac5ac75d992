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

// Writes one 32-bit word of coded data, big-endian, with a zero byte after
// each 0xFF byte; returns the position after it.
uint8_t *emitStuffedWord(uint8_t *out, uint32_t word);

// Bit state between calls: up to 31 pending bits in the low end of `bits`
// (the bits above them are left over and ignored). The stuffed cursor writes
// coded data as it goes into the file; the unstuffed one writes the same
// bits as plain big-endian words, for a band of rows coded before the bit
// position it starts at is known (see banded_scan.h).
template <bool kStuffed>
struct BitCursorOf {
    uint64_t bits = 0;
    int32_t count = 0;
    uint8_t *out = nullptr;

    // `value` holds `length` (0..32) bits, nothing above them.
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
        if (!kStuffed || ((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
            uint32_t bigEndian = __builtin_bswap32(word);
            std::memcpy(out, &bigEndian, 4);
            out += 4;
        } else {
            out = emitStuffedWord(out, word);
        }
    }

    // The pending bits alone, nothing above them.
    uint32_t pending() const {
        return count == 0 ? 0 : static_cast<uint32_t>(bits & ((uint64_t{1} << count) - 1));
    }
};

using BitCursor = BitCursorOf<true>;
using UnstuffedBitCursor = BitCursorOf<false>;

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

    // Bits written by an unstuffed cursor: `words` big-endian 32-bit words,
    // then `tailLength` (0..31) bits in the low end of `tail`, put through
    // this writer's cursor at its bit position. Stops early once the sink
    // has refused a piece.
    void putUnstuffed(const uint8_t *words, size_t wordCount, uint32_t tail, int32_t tailLength);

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
