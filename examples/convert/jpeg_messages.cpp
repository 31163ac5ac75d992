#include "jpeg_messages.h"

#include "jpeg_io.h"

namespace convert {

namespace {

// The message handler has no context argument, so the last text waits here
// until the failing call returns.
std::string lastJpegMessage;

void storeJpegMessage(const char *caption, const char *text) {
    (void)caption;  // always "JPEG error:"; the program says what failed itself
    lastJpegMessage = text ? text : "";
}

}  // namespace

std::string jpegFailure(const char *what, const std::string &path) {
    std::string message = std::string(what) + " " + path;
    if (!lastJpegMessage.empty()) message += ": " + lastJpegMessage;
    lastJpegMessage.clear();
    return message;
}

bool jpegMessagePending() {
    return !lastJpegMessage.empty();
}

void captureJpegMessages(ZirConvLibrary &lib) {
    lib.ZirConv_SetMessageHandler(storeJpegMessage);
}

}  // namespace convert
