// The JPEG error messages the library hands to its message handler, kept
// for the program's own error text.
#pragma once

#include <string>

namespace convert {

// "<what> <path>", followed by the library's last JPEG message when there is
// one; the message is used up.
std::string jpegFailure(const char *what, const std::string &path);

// True when the library has passed a JPEG message not yet used up.
bool jpegMessagePending();

}  // namespace convert
