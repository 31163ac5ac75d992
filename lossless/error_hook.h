// Every fault the lossless decoder finds ends the whole decode. errorHook
// formats the text printf-style and leaves by throwing LosslessDecodeError,
// which only the import driver catches; everything a decode holds lives in
// owning types, so unwinding releases it on every path.
#pragma once

#include <stdexcept>
#include <string>

namespace zirconv::lossless {

class LosslessDecodeError : public std::runtime_error {
public:
    explicit LosslessDecodeError(const std::string &text) : std::runtime_error(text) {}
};

[[noreturn]] void errorHook(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zirconv::lossless
