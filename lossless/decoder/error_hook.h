// Every fault the lossless decoder finds ends the whole decode. errorHook
// formats the text printf-style and leaves by throwing LosslessDecodeError,
// which only the import driver catches; everything a decode holds lives in
// owning types, so unwinding releases it on every path.
#pragma once

#include <stdexcept>
#include <string>

#include "zirconv.h"

namespace zirconv::lossless {

class LosslessDecodeError : public std::runtime_error {
public:
    LosslessDecodeError(ZirConvStatus status, const std::string &text)
        : std::runtime_error(text), status_(status) {}
    // What kind of failure the text describes, for the status results.
    ZirConvStatus status() const { return status_; }

private:
    ZirConvStatus status_;
};

// A fault of the data itself (ZIRCONV_CORRUPT_DATA).
[[noreturn]] void errorHook(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Any other failure, with the status it stands for.
[[noreturn]] void failDecode(ZirConvStatus status, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace zirconv::lossless
