/*
 * Prints caption and text as one stderr line, with null printed as empty.
 */
#include "platform/default_message_box.h"

#include <cstdio>

namespace zirconv::platform {

void defaultMessageBox(const char *caption, const char *text) {
    std::fprintf(stderr, "%s %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}

}  // namespace zirconv::platform
