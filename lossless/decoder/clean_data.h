// The scan's coded data as the split decode reads it: raw bytes from the
// caller's block or a stream, and the same data with its stuffed bytes taken
// out, a window at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lossless/decoder/byte_buffer.h"
#include "lossless/decoder/decoder_context.h"
#include "lossless/decoder/fuzzing_sizes.h"
#include "lossless/decoder/plain_bytes.h"
#include "streams/stream_io.h"

namespace zirconv::lossless {

// Destuffed data is taken a block at a time.
inline constexpr size_t kCleanBlockBytes = sized<size_t>(size_t{1} << 14, 32);

// The scan's raw coded data by offset from its start: the caller's memory
// block, or a stream read a block at a time as the data is needed (after the
// bytes the context's input still held), of which only the bytes from the
// last offset still needed on are kept.
class RawInput {
public:
    RawInput(const uint8_t *data, size_t size) : data_(data), end_(size) {}

    // The rest of the context's input as it is read when not in place.
    static RawInput fromStream(DecoderContext &ctx) {
        RawInput input(nullptr, 0);
        input.ctx_ = &ctx;
        input.kept_.assign(ctx.input + ctx.inputPos, ctx.input + ctx.inputEnd);
        input.data_ = input.kept_.data();
        input.end_ = input.kept_.size();
        input.streamEnded_ =
            ctx.inputEnded || (ctx.input != ctx.inputBuffer && !ctx.streamAfterInput);
        return input;
    }

    bool fromStream() const { return ctx_ != nullptr; }
    // The offset after the last byte available now.
    size_t end() const { return end_; }
    const uint8_t *at(size_t offset) const { return data_ + (offset - base_); }

    // Reads from the stream until the bytes before `until` are there, or the
    // stream ends.
    void reach(size_t until) {
        if (ctx_ == nullptr || streamEnded_ || until <= end_) return;
        // Bytes no longer needed go once they are the larger part, or once
        // the room held would otherwise have to grow.
        const size_t done = releasedTo_ - std::min(releasedTo_, base_);
        const bool full = kept_.size() + (until - end_) + kStreamBlock > kept_.capacity();
        if (done > 0 && ((done >= kCompactBytes && done >= kept_.size() / 2) || full)) {
            kept_.eraseFront(done);
            base_ += done;
        }
        while (end_ < until && !streamEnded_) {
            const size_t had = kept_.size();
            kept_.resize(had + kStreamBlock);
            int32_t count = StreamRead(ctx_->stream, kept_.data() + had, kStreamBlock);
            // An error reads as the end of the data, as for the one-chain
            // decoder, and is reported when the decode fails.
            if (count < 0 || count > static_cast<int32_t>(kStreamBlock)) ctx_->readFailed = true;
            count = std::clamp(count, 0, static_cast<int32_t>(kStreamBlock));
            if (count == 0) streamEnded_ = true;
            kept_.resize(had + static_cast<size_t>(count));
            end_ += static_cast<size_t>(count);
        }
        data_ = kept_.data();
    }
    // Room for the bytes a decode keeps at once: a window that does not
    // grow reuses the same memory throughout.
    void keepRoomFor(size_t bytes) {
        if (ctx_ == nullptr) return;
        kept_.reserve(bytes + kStreamBlock);
        data_ = kept_.data();
    }
    // The bytes before `offset` are not needed again.
    void release(size_t offset) { releasedTo_ = std::max(releasedTo_, offset); }

    // The context reads on from `offset` (a byte this input holds), then,
    // unless the stream has ended, from the stream.
    void handBack(DecoderContext &ctx, size_t offset) {
        const size_t start = offset - base_;
        ctx.heldInput = std::move(kept_);
        ctx.input = ctx.heldInput.data();
        ctx.inputPos = static_cast<int32_t>(start);
        ctx.inputEnd = static_cast<int32_t>(ctx.heldInput.size());
        ctx.inputReadable = ctx.inputEnd;
        ctx.clearEnd = ctx.inputPos;
        ctx.streamAfterInput = !streamEnded_;
        if (ctx.heldInput.empty()) {
            // Nothing was held: read on from the stream's own buffer.
            ctx.input = ctx.inputBuffer;
            ctx.inputPos = ctx.inputEnd = 2;
            ctx.inputReadable = kInputBufferSize;
            ctx.clearEnd = 0;
            ctx.streamAfterInput = false;
        }
    }

private:
    // The stream is read as the one-chain decoder reads it, a block of
    // kInputBlock at a time, and no block further than the data needs: a
    // descriptor is left where it always was, after the last block taken.
    static constexpr size_t kStreamBlock = kInputBlock;
    static constexpr size_t kCompactBytes = size_t{1} << 14;

    const uint8_t *data_;
    size_t base_ = 0;  // the offset of data_[0]
    size_t end_;
    DecoderContext *ctx_ = nullptr;
    ByteBuffer kept_;
    size_t releasedTo_ = 0;
    bool streamEnded_ = false;
};

// The scan's coded data with stuffed bytes taken out, from the raw input, a
// window of it at a time. Offsets are in the destuffed data, from the start
// of the scan's data.
class CleanData {
public:
    // The data from raw offset `rawStart` of `raw` on. A view that does not
    // `release` leaves it to its owner to say which raw bytes are done with.
    CleanData(RawInput &raw, size_t rawStart, bool release = true)
        : raw_(&raw), rawStart_(rawStart), release_(release) {}
    // The raw bytes taken so far; once the data has ended at a marker, the
    // offset of that marker's 0xFF.
    size_t rawTaken() const { return rawPos_; }
    bool ended() const { return ended_; }

    // Makes the data up to `until` available (or all of it, when it ends
    // first), keeping what lies from `keepFrom` on.
    void reach(uint64_t keepFrom, uint64_t until) {
        if (until <= end() || ended_) return;
        // What lies before keepFrom goes once it is the larger part, or once
        // the room held would otherwise have to grow.
        const bool full = bytes_.size() + (until - end()) + kCleanBlockBytes > bytes_.capacity();
        if (keepFrom > base_ && (keepFrom > base_ + bytes_.size() / 2 || full)) drop(keepFrom);
        bytes_.resize(bytes_.size() - kPadding);
        // A block at a time, but little past `until`: what lies past it is
        // moved when the window moves on.
        while (base_ + bytes_.size() < until && !ended_) {
            const uint64_t missing = until - (base_ + bytes_.size());
            takeBlock(static_cast<size_t>(
                std::clamp<uint64_t>(missing, kCleanBlockBytes / 16, kCleanBlockBytes)));
        }
        bytes_.append(kPadding, 0);
    }
    // Room for `bytes` of data from the first byte kept.
    void keepRoomFor(size_t bytes) { bytes_.reserve(bytes + kPadding); }
    // The end of the data taken so far: past it more may follow, unless the
    // data has met a marker or the end of the block.
    uint64_t end() const { return base_ + bytes_.size() - kPadding; }
    // Eight bytes from `offset` on (offset + 8 <= end()), big-endian.
    uint64_t wordAt(uint64_t offset) const {
        uint64_t word;
        std::memcpy(&word, bytes_.data() + (offset - base_), sizeof word);
        return __builtin_bswap64(word);
    }
    // The address offset 0 would have: offset o lies at origin() + o.
    const uint8_t *origin() const { return bytes_.data() - base_; }
    // Where the destuffed byte at `offset` (at most end()) lies in the block.
    size_t rawOffsetOf(uint64_t offset) const {
        size_t before = stuffedBeforeBase_;
        for (uint64_t point : stuffed_) before += point < offset ? 1 : 0;
        return static_cast<size_t>(offset) + before;
    }

    // The offset of the destuffed byte that lies at `raw` in the block (or
    // of the next after it, where `raw` is a stuffed byte), for a raw byte
    // from where the window starts to where it ends. rawOffsetOf grows by
    // one or two from one offset to the next, so a search of the offsets
    // the stuffed bytes in the window leave possible finds it.
    uint64_t offsetOfRaw(size_t raw) const {
        uint64_t low =
            std::max<uint64_t>(base_, raw - std::min(raw, stuffedBeforeBase_ + stuffed_.size()));
        uint64_t high = std::max<uint64_t>(low, raw - std::min(raw, stuffedBeforeBase_));
        while (low < high) {
            const uint64_t middle = low + (high - low) / 2;
            if (rawOffsetOf(middle) < raw) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    }

private:
    void drop(uint64_t keepFrom) {
        const size_t count = static_cast<size_t>(keepFrom - base_);
        bytes_.eraseFront(count);
        base_ = keepFrom;
        auto kept = std::partition(stuffed_.begin(), stuffed_.end(),
                                   [&](uint64_t point) { return point < keepFrom; });
        stuffedBeforeBase_ += static_cast<size_t>(kept - stuffed_.begin());
        stuffed_.erase(stuffed_.begin(), kept);
        if (release_) raw_->release(rawStart_ + rawOffsetOf(keepFrom));
    }

    // Appends up to `want` bytes of destuffed data.
    void takeBlock(size_t want) {
        size_t taken = 0;
        while (taken < want) {
            if (at() == raw_->end()) raw_->reach(at() + 1);
            if (at() == raw_->end()) {
                ended_ = true;
                break;
            }
            const uint8_t *from = raw_->at(at());
            const size_t left = std::min(raw_->end() - at(), want - taken);
            // Most of the data goes through the block copy; what it leaves
            // (a block's last bytes, a 0xFF that may begin a marker) is taken
            // byte by byte below.
            const size_t had = bytes_.size();
            bytes_.resize(had + left);
            size_t written = 0;
            const size_t read =
                copyPlainBytes(from, left, bytes_.data() + had, base_ + had, stuffed_, written);
            bytes_.resize(had + written);
            rawPos_ += read;
            taken += written;
            if (read > 0) continue;
            const void *ff = std::memchr(from, 0xFF, left);
            const size_t plain =
                ff != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(ff) - from) : left;
            bytes_.append(from, plain);
            rawPos_ += plain;
            taken += plain;
            if (ff == nullptr) continue;
            // 0xFF 0x00 is a data byte 0xFF; 0xFF and anything else, or the
            // end of the data, ends the data.
            raw_->reach(at() + 2);
            if (at() + 1 < raw_->end() && *raw_->at(at() + 1) == 0) {
                stuffed_.push_back(base_ + bytes_.size());
                bytes_.push_back(0xFF);
                rawPos_ += 2;
                ++taken;
                continue;
            }
            ended_ = true;
            break;
        }
    }

    // Zero bytes after the data, so that a word read at any offset up to
    // end() + 16 stays inside bytes_ (a chain that runs past the end of an
    // interval's data by a sample or two reads there before it is stopped).
    static constexpr size_t kPadding = 32;

    static ByteBuffer paddingOnly() {
        ByteBuffer bytes;
        bytes.append(kPadding, 0);
        return bytes;
    }

    // The raw offset of the next byte to take.
    size_t at() const { return rawStart_ + rawPos_; }

    RawInput *raw_;
    size_t rawStart_;
    bool release_;
    size_t rawPos_ = 0;  // from rawStart_
    ByteBuffer bytes_ = paddingOnly();
    uint64_t base_ = 0;
    bool ended_ = false;
    // Offsets of the data bytes that were followed by a stuffed 0x00, from
    // base_ on, and how many came before base_.
    std::vector<uint64_t> stuffed_;
    size_t stuffedBeforeBase_ = 0;
};

}  // namespace zirconv::lossless
