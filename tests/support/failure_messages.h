// The message text a 1.1 entry point gives for a failure, as the header
// words it: the status's own text, then the detail without a line end.
#pragma once

#include <string>

#include "zirconv.h"

namespace zirconv_test {

inline std::string failureMessage(ZirConvStatus status, std::string detail) {
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    return std::string(ZirConv_StatusText(status)) + ": " + detail;
}

}  // namespace zirconv_test
