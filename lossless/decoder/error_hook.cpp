/*
 * Hands the decoder's variadic fault reports to failWithArguments as corrupt data.
 */
#include "lossless/decoder/error_hook.h"

namespace zirconv::lossless {

void errorHook(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Must not return: errorHook is declared noreturn and callers rely on it.
    failWithArguments(ZIRCONV_CORRUPT_DATA, format, arguments);
}

}  // namespace zirconv::lossless
