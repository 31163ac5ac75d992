// The inputs of the baseline JPEG entry points of version 1.1 as ByteStreams:
// a descriptor (with read-ahead), a host's stream, memory read in place and a
// C host's callbacks. Each refuses a missing input with ZIRCONV_BAD_ARGUMENT
// and otherwise runs the call's work on the stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "platform/file_io.h"
#include "streams/callback_stream.h"
#include "streams/file_stream.h"
#include "zirconv.h"

namespace zirconv {

template <typename Work>
ZirConvStatus withDescriptor(int32_t file, ZirConvMessage *message, Work &&work) {
    if (file < 0) {
        setMessage(message, "the descriptor is not valid");
        return ZIRCONV_BAD_ARGUMENT;
    }
    // The stream puts the descriptor back at the last byte it delivered when
    // it goes, and never closes it.
    FileStream stream;
    if (!stream.Attach(file, 1)) {
        setMessage(message, "no memory for the read-ahead buffer");
        return ZIRCONV_OUT_OF_MEMORY;
    }
    return work(static_cast<ByteStream &>(stream));
}

template <typename Work>
ZirConvStatus withHostStream(ByteStream *stream, ZirConvMessage *message, Work &&work) {
    if (stream == nullptr) {
        setMessage(message, "the stream is null");
        return ZIRCONV_BAD_ARGUMENT;
    }
    return work(*stream);
}

template <typename Work>
ZirConvStatus withMemory(const void *data, size_t size, ZirConvMessage *message, Work &&work) {
    if (data == nullptr && size != 0) {
        setMessage(message, "the data address is null");
        return ZIRCONV_BAD_ARGUMENT;
    }
    MemoryInputStream stream(data, size);
    return work(static_cast<ByteStream &>(stream));
}

template <typename Work>
ZirConvStatus withCStream(const ZirConvCStream *callbacks, ZirConvMessage *message, Work &&work) {
    if (!CallbackStream::usable(callbacks) || callbacks->read == nullptr) {
        setMessage(message, "the C stream is null, too small or has no read callback");
        return ZIRCONV_BAD_ARGUMENT;
    }
    CallbackStream stream(*callbacks);
    return work(static_cast<ByteStream &>(stream));
}

}  // namespace zirconv
