// How a failed call leaves the library's own code: the code that finds the
// fault throws a Failure, which carries the status the caller is given and
// the text of its message; the entry point catches it (runCall) and turns it
// into its result. Nothing is thrown across the C boundary, and libjpeg's
// own non-local exit stays inside the libjpeg adapter.
#pragma once

#include <cstdarg>
#include <new>
#include <stdexcept>
#include <string>

#include "common/status.h"
#include "zirconv.h"

namespace zirconv {

class Failure : public std::runtime_error {
public:
    Failure(ZirConvStatus status, const std::string &text)
        : std::runtime_error(text), status_(status) {}
    ZirConvStatus status() const { return status_; }

private:
    ZirConvStatus status_;
};

// Throws a Failure whose text is formatted printf-style (cut at 255 bytes).
[[noreturn]] void fail(ZirConvStatus status, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void failWithArguments(ZirConvStatus status, const char *format, va_list arguments);

// The text a caller is given for a failure: what the status says, then the
// detail (without the line end some of the decoder's own texts carry).
std::string messageText(ZirConvStatus status, const std::string &detail);

// Runs an entry point's work and reports its outcome: ZIRCONV_OK with an
// empty message, or the failure's status and text. Running out of memory
// anywhere in the work is ZIRCONV_OUT_OF_MEMORY.
template <typename Work>
ZirConvStatus runCall(ZirConvMessage *message, Work &&work) noexcept {
    try {
        clearMessage(message);
        work();
        return ZIRCONV_OK;
    } catch (const Failure &failure) {
        setMessage(message, messageText(failure.status(), failure.what()));
        return failure.status();
    } catch (const std::bad_alloc &) {
        setMessage(message, statusText(ZIRCONV_OUT_OF_MEMORY));
        return ZIRCONV_OUT_OF_MEMORY;
    } catch (...) {
        // Nothing else is thrown by the library; a host's callback that
        // throws through it still does not cross the C boundary.
        setMessage(message, "unexpected exception");
        return ZIRCONV_IO_ERROR;
    }
}

}  // namespace zirconv
