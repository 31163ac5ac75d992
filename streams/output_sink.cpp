#include "streams/output_sink.h"

#include <cstring>

#include "common/caller_structs.h"
#include "common/failure.h"
#include "streams/stream_io.h"

namespace zirconv {

OutputSink::OutputSink(const OutputArgument &argument) {
    switch (argument.kind) {
        case OutputArgument::Kind::Descriptor:
            if (argument.file < 0)
                fail(ZIRCONV_BAD_ARGUMENT, "no output: the descriptor is negative");
            // Without read-ahead, so that writes go straight to the
            // descriptor; the stream leaves it open.
            file_.Attach(argument.file, 0);
            stream_ = &file_;
            break;
        case OutputArgument::Kind::HostStream:
            if (argument.stream == nullptr)
                fail(ZIRCONV_BAD_ARGUMENT, "no output: the stream is null");
            stream_ = argument.stream;
            break;
        case OutputArgument::Kind::CStream:
            requireStruct(argument.callbacks);
            if (argument.callbacks->write == nullptr) {
                fail(ZIRCONV_BAD_ARGUMENT, "no output: the C stream has no write callback");
            }
            callbacks_.emplace(*argument.callbacks);
            stream_ = &*callbacks_;
            break;
        case OutputArgument::Kind::Memory:
            if (argument.buffer == nullptr && argument.capacity != 0) {
                fail(ZIRCONV_BAD_ARGUMENT, "no output: the buffer address is null");
            }
            buffer_ = static_cast<uint8_t *>(argument.buffer);
            capacity_ = argument.capacity;
            break;
    }
}

bool OutputSink::put(const uint8_t *bytes, size_t count) {
    if (stream_ == nullptr) {
        // A piece that does not fit is dropped whole; from then on the total
        // stays above the capacity and nothing more is copied.
        if (total_ <= capacity_ && count <= capacity_ - total_ && count != 0) {
            std::memcpy(buffer_ + total_, bytes, count);
        }
        total_ += count;
        return true;
    }
    // In parts below 2 GiB, as ByteStream counts are 32 bits.
    constexpr size_t kLargestWrite = size_t{1} << 30;
    while (count != 0) {
        uint32_t part = static_cast<uint32_t>(count < kLargestWrite ? count : kLargestWrite);
        if (StreamWrite(stream_, bytes, part) != part) return false;
        bytes += part;
        count -= part;
        total_ += part;
    }
    return true;
}

}  // namespace zirconv
