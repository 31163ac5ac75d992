/*
 * Turns any of four kinds of input into one stream for the readers. The constructor checks the
 * argument, points stream_ at the matching stream and puts watch_ in front of it. Reads then pass
 * through watch_, whose record of a failure lets read() report an I/O error in place of whatever
 * the reader made of it.
 */
#include "streams/input_source.h"

#include <cerrno>
#include <cstring>

#include "common/caller_structs.h"

namespace zirconv {

InputSource::InputSource(const InputArgument &argument) {
    switch (argument.kind) {
        case InputArgument::Kind::Descriptor:
            if (argument.file < 0)
                fail(ZIRCONV_BAD_ARGUMENT, "no input: the descriptor is negative");
            // The stream puts the descriptor back at the last byte it
            // delivered when it goes, and never closes it.
            if (!file_.Attach(argument.file, 1)) {
                fail(ZIRCONV_OUT_OF_MEMORY, "no memory for the read-ahead buffer");
            }
            stream_ = &file_;
            break;
        case InputArgument::Kind::HostStream:
            if (argument.stream == nullptr)
                fail(ZIRCONV_BAD_ARGUMENT, "no input: the stream is null");
            stream_ = argument.stream;
            break;
        case InputArgument::Kind::Memory:
            // A null address with size 0 passes as an empty input.
            if (argument.data == nullptr && argument.size != 0) {
                fail(ZIRCONV_BAD_ARGUMENT, "no input: the data address is null");
            }
            memory_.emplace(argument.data, argument.size);
            stream_ = &*memory_;
            break;
        case InputArgument::Kind::CStream:
            requireStruct(argument.callbacks);
            if (argument.callbacks->read == nullptr) {
                fail(ZIRCONV_BAD_ARGUMENT, "no input: the C stream has no read callback");
            }
            callbacks_.emplace(*argument.callbacks);
            stream_ = &*callbacks_;
            break;
    }
    // errno is consulted only for a descriptor; with the other kinds it may have nothing to do
    // with the failure.
    watch_.watch(stream_, argument.kind == InputArgument::Kind::Descriptor);
}

void InputSource::throwIfReadFailed() const {
    // Runs while read() handles a Failure: throwing here replaces that one, returning lets it be
    // rethrown.
    if (watch_.failed()) throw Failure(ZIRCONV_IO_ERROR, watch_.failureText());
}

void InputSource::returnTo(int32_t position) {
    // A negative position means the input could not tell where it stood, so it is left where
    // reading ended.
    if (position >= 0 && stream_->Seek(position, 0) != position) {
        fail(ZIRCONV_IO_ERROR, "cannot move the input back to where it stood");
    }
}

int32_t ReadWatch::Read(void *buffer, uint32_t count) {
    // Cleared first, or a value left by an earlier call could be given as the reason for this
    // failure.
    errno = 0;
    const int32_t got = stream_->Read(buffer, count);
    if (got < 0 && !failed_) {
        failed_ = true;
        text_ = "the input could not be read";
        if (systemReasons_ && errno != 0) text_ += std::string(" (") + std::strerror(errno) + ")";
    }
    return got;
}

}  // namespace zirconv
