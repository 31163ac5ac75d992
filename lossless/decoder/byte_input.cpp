#include "lossless/decoder/byte_input.h"

#include <algorithm>

#include "streams/stream_io.h"

namespace zirconv::lossless {

namespace {

// Makes the rest of the caller's memory block the input, once.
int takeMemoryInPlace(DecoderContext &ctx) {
    MemoryInputStream &memory = *ctx.memory;
    const size_t left = memory.size() - memory.position();
    ctx.input = memory.data() + memory.position();
    ctx.inputPos = 0;
    ctx.inputEnd = static_cast<int32_t>(left);
    ctx.inputReadable = ctx.inputEnd;
    ctx.clearEnd = 0;
    memory.advance(left);
    ctx.memory = nullptr;  // from now on the end of the block is the end of the data
    if (left == 0) {
        ctx.inputEnded = true;
        return -1;
    }
    return ctx.input[ctx.inputPos++];
}

}  // namespace

int refillInputAndRead(DecoderContext &ctx) {
    if (ctx.memory != nullptr) return takeMemoryInPlace(ctx);
    if (ctx.input != ctx.inputBuffer && ctx.streamAfterInput) {
        // The bytes handed back are read: the stream goes on.
        ctx.streamAfterInput = false;
        ctx.heldInput = ByteBuffer();
        ctx.input = ctx.inputBuffer;
        ctx.inputReadable = kInputBufferSize;
    } else if (ctx.input != ctx.inputBuffer) {
        // The memory block read in place has ended.
        ctx.inputEnded = true;
        ctx.inputPos = ctx.inputEnd;
        return -1;
    }
    int32_t count = StreamRead(ctx.stream, ctx.inputBuffer + 2, kInputBlock);
    if (count < 0 || count > kInputBlock) ctx.readFailed = true;
    if (count == 0) ctx.inputEnded = true;
    // An error reads as the end of the data, and a stream that claims more
    // than it was asked for cannot make us read past the buffer.
    count = std::clamp(count, 0, kInputBlock);
    ctx.inputEnd = 2 + count;
    ctx.inputPos = 2;
    ctx.clearEnd = 0;
    if (count == 0) return -1;
    return ctx.input[ctx.inputPos++];
}

void skipBytes(DecoderContext &ctx, int32_t count) {
    while (count > 0) {
        int32_t buffered = ctx.inputEnd - ctx.inputPos;
        if (buffered > 0) {
            int32_t step = std::min(buffered, count);
            ctx.inputPos += step;
            count -= step;
        } else {
            if (refillInputAndRead(ctx) < 0) return;
            --count;
        }
    }
}

}  // namespace zirconv::lossless
