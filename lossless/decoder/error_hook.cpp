#include "lossless/decoder/error_hook.h"

#include <cstdarg>
#include <cstdio>

namespace zirconv::lossless {

namespace {

[[noreturn]] void fail(ZirConvStatus status, const char *format, va_list args) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    throw LosslessDecodeError(status, text);
}

}  // namespace

void errorHook(const char *format, ...) {
    va_list args;
    va_start(args, format);
    fail(ZIRCONV_CORRUPT_DATA, format, args);
}

void failDecode(ZirConvStatus status, const char *format, ...) {
    va_list args;
    va_start(args, format);
    fail(status, format, args);
}

}  // namespace zirconv::lossless
