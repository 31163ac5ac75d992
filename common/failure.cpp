/*
 * Formats a failure's detail into a fixed buffer and throws it, and joins status and detail into
 * the caller's message.
 */
#include "common/failure.h"

#include <cstdio>

namespace zirconv {

void failWithArguments(ZirConvStatus status, const char *format, va_list arguments) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    throw Failure(status, text);
}

std::string messageText(ZirConvStatus status, const std::string &detail) {
    std::string text = statusText(status);
    // A detail that is empty or only line ends gives npos, and the status text then stands alone.
    size_t end = detail.find_last_not_of("\r\n");
    if (end != std::string::npos) text += ": " + detail.substr(0, end + 1);
    return text;
}

void fail(ZirConvStatus status, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    failWithArguments(status, format, arguments);
}

}  // namespace zirconv
