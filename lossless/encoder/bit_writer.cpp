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
        // Whole words at the cursor's bit position: each lands on the
        // pending bits, and the cursor stuffs what it writes.
        BitCursor cursor = cursor_;
        for (size_t i = 0; i < slice; ++i) {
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
