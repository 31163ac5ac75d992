// The one output layer under every call that writes a file: whatever the
// caller gave (a descriptor, a host's ByteStream, a C host's callbacks or a
// block of memory), the writers hand their bytes to an OutputSink, in pieces.
// Opening the sink is where a missing or unusable output is refused, with one
// text per mistake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "streams/callback_stream.h"
#include "streams/entry_point_forms.h"
#include "streams/file_stream.h"
#include "zirconv.h"

namespace zirconv {

// What an entry point was given to write to, not yet checked.
struct OutputArgument {
    enum class Kind { Descriptor, HostStream, CStream, Memory };
    Kind kind;
    int32_t file = -1;
    ByteStream *stream = nullptr;
    const ZirConvCStream *callbacks = nullptr;
    void *buffer = nullptr;
    size_t capacity = 0;

    explicit OutputArgument(int32_t f) : kind(Kind::Descriptor), file(f) {}
    explicit OutputArgument(ByteStream *s) : kind(Kind::HostStream), stream(s) {}
    explicit OutputArgument(const ZirConvCStream *c) : kind(Kind::CStream), callbacks(c) {}
    OutputArgument(void *b, size_t n) : kind(Kind::Memory), buffer(b), capacity(n) {}
};

// Defines the exported forms of a call that writes to a stream, Name_ToFile (a
// descriptor), Name_ToStream and Name_ToCStream: each hands its output, as an
// OutputArgument, and the call's other arguments (`parameters`, passed on as
// `arguments`) to `worker`. Memory output, which also reports a size, has an
// entry point of its own.
#define ZIRCONV_STREAM_OUTPUT_ENTRY_POINTS(Name, worker, parameters, arguments)                 \
    ZIRCONV_API ZirConvStatus Name##_ToFile(int32_t file, ZIRCONV_UNPARENTHESISED parameters) { \
        return worker(zirconv::OutputArgument(file), ZIRCONV_UNPARENTHESISED arguments);        \
    }                                                                                           \
    ZIRCONV_API ZirConvStatus Name##_ToStream(ByteStream *stream,                               \
                                              ZIRCONV_UNPARENTHESISED parameters) {             \
        return worker(zirconv::OutputArgument(stream), ZIRCONV_UNPARENTHESISED arguments);      \
    }                                                                                           \
    ZIRCONV_API ZirConvStatus Name##_ToCStream(const ZirConvCStream *stream,                    \
                                               ZIRCONV_UNPARENTHESISED parameters) {            \
        return worker(zirconv::OutputArgument(stream), ZIRCONV_UNPARENTHESISED arguments);      \
    }

class OutputSink {
public:
    // Refuses (Failure, ZIRCONV_BAD_ARGUMENT) a negative descriptor, a null
    // stream, a C stream that is null, too small or has no write callback,
    // and a null buffer of nonzero size. A descriptor is written at its
    // position, without read-ahead, and left open after the last byte.
    explicit OutputSink(const OutputArgument &argument);
    OutputSink(const OutputSink &) = delete;
    OutputSink &operator=(const OutputSink &) = delete;

    // Takes the bytes; false when a stream refused them (the write then
    // stops). Memory never refuses: once a piece does not fit, nothing more
    // is copied and the count goes on, so that the caller can be told the
    // size the file needs.
    bool put(const uint8_t *bytes, size_t count);

    // Memory only: drops everything put so far, so that a file can be
    // written again from its start; false for a stream, which keeps what it
    // took.
    bool rewind() {
        if (stream_ != nullptr) return false;
        total_ = 0;
        return true;
    }

    // Bytes given so far, whether or not they fitted.
    size_t total() const { return total_; }
    // Memory only: the bytes did not all fit.
    bool overflowed() const { return stream_ == nullptr && total_ > capacity_; }

private:
    FileStream file_;
    std::optional<CallbackStream> callbacks_;
    ByteStream *stream_ = nullptr;  // null for memory
    uint8_t *buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t total_ = 0;
};

}  // namespace zirconv
