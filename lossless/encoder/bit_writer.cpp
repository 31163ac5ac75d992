#include "lossless/encoder/bit_writer.h"

namespace zirconv::lossless {

namespace {

// Pieces of this size go to the sink: large enough that a stream sees few
// writes, small enough to stay in the cache.
constexpr size_t kPieceSize = size_t{1} << 16;

}  // namespace

void BitCursor::emitStuffed(uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t byte = static_cast<uint8_t>(word >> shift);
        *out++ = byte;
        if (byte == 0xFF) *out++ = 0x00;
    }
}

EncoderBitWriter::EncoderBitWriter(EncoderByteSink &sink, size_t largestReserve)
    : sink_(sink), buffer_(kPieceSize + largestReserve), pieceSize_(kPieceSize) {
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
