#include "common/failure.h"

#include <cstdio>

namespace zirconv {

void failWithArguments(ZirConvStatus status, const char *format, va_list arguments) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    throw Failure(status, text);
}

void fail(ZirConvStatus status, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    failWithArguments(status, format, arguments);
}

}  // namespace zirconv
