// The one input layer under every call that reads an image: whatever the
// caller gave (a descriptor, a host's ByteStream, a block of memory or a C
// host's callbacks), the readers get a ByteStream, and for memory the bytes
// themselves, to be read where they lie. Opening the source is where a missing
// or unusable input is refused, with one text per mistake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/failure.h"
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

// Passes every operation on to the source's stream and remembers the first
// read that failed, with the system's reason where the source has one.
class ReadWatch : public ByteStream {
public:
    void watch(ByteStream *stream, bool systemReasons) {
        stream_ = stream;
        systemReasons_ = systemReasons;
    }
    int32_t Read(void *buffer, uint32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override { return stream_->Seek(offset, origin); }
    int32_t Write(const void *buffer, uint32_t count) override {
        return stream_->Write(buffer, count);
    }
    int32_t Close() override { return 0; }
    int32_t IsOpen() override { return 1; }
    int32_t GetLength() override { return stream_->GetLength(); }

    bool failed() const { return failed_; }
    // "the input could not be read", and the system's reason after it.
    const std::string &failureText() const { return text_; }

private:
    ByteStream *stream_ = nullptr;
    bool systemReasons_ = false;
    bool failed_ = false;
    std::string text_;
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

    // The stream every reader takes (read failures are noted on the way).
    ByteStream &stream() { return watch_; }
    // The caller's block when the input is memory, else null.
    MemoryInputStream *memory() { return memory_ ? &*memory_ : nullptr; }

    // Runs `work` on this input. Whatever failure a failed read led to is
    // reported as that read's failure (ZIRCONV_IO_ERROR).
    template <typename Work>
    void read(Work &&work) {
        try {
            work(*this);
        } catch (const Failure &) {
            throwIfReadFailed();
            throw;
        }
    }

    // Runs `work` as read() does, then puts the input back where it stood
    // before, when it can tell its position; a failure of that move is
    // ZIRCONV_IO_ERROR.
    template <typename Work>
    void readAndReturn(Work &&work) {
        const int32_t start = stream_->Seek(0, 1);
        read(work);
        returnTo(start);
    }

private:
    void throwIfReadFailed() const;
    void returnTo(int32_t position);

    ReadWatch watch_;
    FileStream file_;
    std::optional<MemoryInputStream> memory_;
    std::optional<CallbackStream> callbacks_;
    ByteStream *stream_ = nullptr;
};

}  // namespace zirconv
