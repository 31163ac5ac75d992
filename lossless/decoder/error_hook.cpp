#include "lossless/decoder/error_hook.h"

#include <cstdarg>
#include <cstdio>

namespace zirconv::lossless {

void errorHook(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw Failure(ZIRCONV_CORRUPT_DATA, text);
}

}  // namespace zirconv::lossless
