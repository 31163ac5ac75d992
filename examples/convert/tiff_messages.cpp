#include "tiff_messages.h"

#include <cstdarg>
#include <cstdio>

#include "tiff_io.h"

namespace convert {

namespace {

// The handler has no context argument, so the last text waits here until
// the failing call returns.
std::string lastTiffMessage;

void storeTiffMessage(const char *module, const char *format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lastTiffMessage = module && *module ? std::string(module) + ": " + text : std::string(text);
}

}  // namespace

std::string tiffFailure(const std::string &what) {
    std::string message = what;
    if (!lastTiffMessage.empty()) message += " (" + lastTiffMessage + ")";
    lastTiffMessage.clear();
    return message;
}

void forgetTiffMessage() {
    lastTiffMessage.clear();
}

void captureTiffMessages(ZirConvLibrary &lib) {
    lib.ZirConv_TIFFSetErrorHandler(storeTiffMessage);
}

}  // namespace convert
