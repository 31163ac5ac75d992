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
#include "streams/entry_point_forms.h"
#include "streams/file_stream.h"
#include "streams/memory_input_stream.h"
#include "zirconv.h"

namespace zirconv {

// What an entry point was given to read from, not yet checked.
struct InputArgument {
    enum class Kind { Descriptor, HostStream, Memory, CStream };
    Kind kind;
    int32_t file = -1;
    ByteStream *stream = nullptr;
    const void *data = nullptr;
    size_t size = 0;
    const ZirConvCStream *callbacks = nullptr;

    explicit InputArgument(int32_t f) : kind(Kind::Descriptor), file(f) {}
    explicit InputArgument(ByteStream *s) : kind(Kind::HostStream), stream(s) {}
    InputArgument(const void *d, size_t n) : kind(Kind::Memory), data(d), size(n) {}
    explicit InputArgument(const ZirConvCStream *c) : kind(Kind::CStream), callbacks(c) {}
};

// Defines the four exported forms of a call that reads an input, Name_FromFile
// (a descriptor), Name_FromStream, Name_FromMemory and Name_FromCStream: each
// hands its input, as an InputArgument, and the call's other arguments
// (`parameters`, passed on as `arguments`) to `worker`.
#define ZIRCONV_INPUT_ENTRY_POINTS(Name, worker, parameters, arguments)                           \
    ZIRCONV_API ZirConvStatus Name##_FromFile(int32_t file, ZIRCONV_UNPARENTHESISED parameters) { \
        return worker(zirconv::InputArgument(file), ZIRCONV_UNPARENTHESISED arguments);           \
    }                                                                                             \
    ZIRCONV_API ZirConvStatus Name##_FromStream(ByteStream *stream,                               \
                                                ZIRCONV_UNPARENTHESISED parameters) {             \
        return worker(zirconv::InputArgument(stream), ZIRCONV_UNPARENTHESISED arguments);         \
    }                                                                                             \
    ZIRCONV_API ZirConvStatus Name##_FromMemory(const void *data, size_t size,                    \
                                                ZIRCONV_UNPARENTHESISED parameters) {             \
        return worker(zirconv::InputArgument(data, size), ZIRCONV_UNPARENTHESISED arguments);     \
    }                                                                                             \
    ZIRCONV_API ZirConvStatus Name##_FromCStream(const ZirConvCStream *stream,                    \
                                                 ZIRCONV_UNPARENTHESISED parameters) {            \
        return worker(zirconv::InputArgument(stream), ZIRCONV_UNPARENTHESISED arguments);         \
    }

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
