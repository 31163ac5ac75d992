// Results of the entry points added in 1.1: the status type's texts and the
// copying of a call's precise failure text into a caller's ZirConvMessage.
#pragma once

#include <string>

#include "zirconv.h"

namespace zirconv {

const char *statusText(ZirConvStatus status);

// Writes `text` into the caller's message (when there is one and its size
// field leaves room for at least the terminator), cut to fit.
void setMessage(ZirConvMessage *message, const char *text);
inline void setMessage(ZirConvMessage *message, const std::string &text) {
    setMessage(message, text.c_str());
}
inline void clearMessage(ZirConvMessage *message) {
    setMessage(message, "");
}

}  // namespace zirconv
