#include "common/failure.h"

#include <cstdarg>
#include <cstdio>

namespace zirconv {

void fail(ZirConvStatus status, const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw Failure(status, text);
}

}  // namespace zirconv
