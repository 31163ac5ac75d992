// The one input layer under every call that reads an image: whatever the
// caller gave (a descriptor, a host's ByteStream, a block of memory or a C
// host's callbacks), the readers get a ByteStream, and for memory the bytes
// themselves, to be read where they lie. Opening the source is where a missing
// or unusable input is refused, with one text per mistake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "streams/callback_stream.h"
#include "streams/file_stream.h"
#include "streams/memory_input_stream.h"
#include "zirconv.h"

namespace zirconv {

// What an entry point was given to read from, not yet checked.
struct InputArgument {
    enum class Kind { Descriptor, HostStream, Memory, CStream };
    Kind kind = Kind::HostStream;
    int32_t file = -1;
    ByteStream *stream = nullptr;
    const void *data = nullptr;
    size_t size = 0;
    const ZirConvCStream *callbacks = nullptr;

    static InputArgument descriptor(int32_t file);
    static InputArgument hostStream(ByteStream *stream);
    static InputArgument memory(const void *data, size_t size);
    static InputArgument cStream(const ZirConvCStream *callbacks);
};

class InputSource {
public:
    // Refuses (Failure, ZIRCONV_BAD_ARGUMENT) a negative descriptor, a null
    // stream, a null block of nonzero size, or a C stream that is null, too
    // small or has no read callback; ZIRCONV_OUT_OF_MEMORY when a
    // descriptor's read-ahead cannot be had. A descriptor is read with
    // read-ahead and given back after the last byte the readers took.
    explicit InputSource(const InputArgument &argument);
    InputSource(const InputSource &) = delete;
    InputSource &operator=(const InputSource &) = delete;

    ByteStream &stream() { return *stream_; }
    // The caller's block when the input is memory, else null.
    MemoryInputStream *memory() { return memory_ ? &*memory_ : nullptr; }

private:
    FileStream file_;
    std::optional<MemoryInputStream> memory_;
    std::optional<CallbackStream> callbacks_;
    ByteStream *stream_ = nullptr;
};

}  // namespace zirconv
