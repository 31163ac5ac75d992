#include "lossless/encoder/bit_writer.h"

#include <algorithm>

namespace zirconv::lossless {

namespace {

// Pieces of this size go to the sink: large enough that a stream sees few
// writes, small enough to stay in the cache.
constexpr size_t kPieceSize = size_t{1} << 16;

// Words put through the cursor between two reserves: the buffer must have
// room for all of them stuffed (twice their size) within the largest
// reserve the writer was made for.
constexpr size_t kUnstuffedSliceWords = 1024;

}  // namespace

uint8_t *emitStuffedWord(uint8_t *out, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t byte = static_cast<uint8_t>(word >> shift);
        *out++ = byte;
        if (byte == 0xFF) *out++ = 0x00;
    }
    return out;
}

EncoderBitWriter::EncoderBitWriter(EncoderByteSink &sink, size_t largestReserve)
    : sink_(sink),
      buffer_(kPieceSize + std::max(largestReserve, 8 * kUnstuffedSliceWords + 8)),
      pieceSize_(kPieceSize) {
    cursor_.out = buffer_.data();
}

bool EncoderBitWriter::drain() {
    size_t used = static_cast<size_t>(cursor_.out - buffer_.data());
    if (!failed_ && used != 0 && !sink_.put(buffer_.data(), used)) failed_ = true;
    cursor_.out = buffer_.data();
    return !failed_;
}

bool EncoderBitWriter::reserve(size_t count) {
    size_t used = static_cast<size_t>(cursor_.out - buffer_.data());
    if (used >= pieceSize_ || count > buffer_.size() - used) drain();
    return !failed_;
}

void EncoderBitWriter::putBytes(const uint8_t *bytes, size_t count) {
    while (count != 0) {
        reserve(1);
        size_t used = static_cast<size_t>(cursor_.out - buffer_.data());
        size_t room = buffer_.size() - used;
        size_t part = count < room ? count : room;
        std::memcpy(cursor_.out, bytes, part);
        cursor_.out += part;
        bytes += part;
        count -= part;
    }
}

void EncoderBitWriter::putUnstuffed(const uint8_t *words, size_t wordCount, uint32_t tail,
                                    int32_t tailLength) {
    while (wordCount != 0) {
        const size_t slice = std::min(wordCount, kUnstuffedSliceWords);
        if (!reserve(8 * slice + 8)) return;
        // Two words at a time at the cursor's bit position: a word put
        // through the cursor leaves as many bits pending as before, so the
        // 64 bits out are the pending bits and the top of the two words, and
        // the pending bits become the two words' bottom.
        BitCursor cursor = cursor_;
        const int32_t shift = cursor.count;
        const uint64_t keep = (uint64_t{1} << shift) - 1;
        uint64_t pending = cursor.pending();
        size_t i = 0;
        for (; i + 2 <= slice; i += 2) {
            uint64_t bigEndian;
            std::memcpy(&bigEndian, words + 4 * i, 8);
            const uint64_t value = __builtin_bswap64(bigEndian);
            const uint64_t out = shift == 0 ? value : (pending << (64 - shift)) | (value >> shift);
            pending = value & keep;
            const uint64_t inverted = ~out;
            if (((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) == 0) {
                const uint64_t outBigEndian = __builtin_bswap64(out);
                std::memcpy(cursor.out, &outBigEndian, 8);
                cursor.out += 8;
            } else {
                cursor.out = emitStuffedWord(cursor.out, static_cast<uint32_t>(out >> 32));
                cursor.out = emitStuffedWord(cursor.out, static_cast<uint32_t>(out));
            }
        }
        cursor.bits = pending;
        for (; i < slice; ++i) {
            uint32_t bigEndian;
            std::memcpy(&bigEndian, words + 4 * i, 4);
            cursor.put(__builtin_bswap32(bigEndian), 32);
        }
        cursor_ = cursor;
        words += 4 * slice;
        wordCount -= slice;
    }
    if (tailLength != 0 && reserve(8)) cursor_.put(tail, tailLength);
}

void EncoderBitWriter::padToByte() {
    reserve(8);
    // Whole bytes first, then the partial byte filled with ones.
    while (cursor_.count >= 8) {
        cursor_.count -= 8;
        uint8_t byte = static_cast<uint8_t>(cursor_.bits >> cursor_.count);
        *cursor_.out++ = byte;
        if (byte == 0xFF) *cursor_.out++ = 0x00;
    }
    if (cursor_.count > 0) {
        int32_t fill = 8 - cursor_.count;
        uint8_t byte = static_cast<uint8_t>((cursor_.bits << fill) | ((1u << fill) - 1));
        *cursor_.out++ = byte;
        if (byte == 0xFF) *cursor_.out++ = 0x00;
    }
    cursor_.bits = 0;
    cursor_.count = 0;
}

bool EncoderBitWriter::finish() {
    return drain();
}

}  // namespace zirconv::lossless
