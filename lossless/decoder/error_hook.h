// Every fault the lossless decoder finds ends the whole decode. errorHook
// formats the text printf-style and leaves by throwing a Failure, which the
// decode driver catches; everything a decode holds lives in owning types, so
// unwinding releases it on every path.
#pragma once

#include "common/failure.h"

namespace zirconv::lossless {

// A fault of the data itself (ZIRCONV_CORRUPT_DATA).
[[noreturn]] void errorHook(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Any other failure, with the status it stands for.
using zirconv::fail;

}  // namespace zirconv::lossless
