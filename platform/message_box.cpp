#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

#include "zirconv.h"

namespace zirconv::platform {
namespace {

void writeToStandardError(const char *caption, const char *text) {
    std::fprintf(stderr, "%s %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}

std::atomic<ZirConvMessageHandler> currentHandler{&writeToStandardError};

}  // namespace

void showMessageBox(const char *caption, const char *text) {
    currentHandler.load(std::memory_order_acquire)(caption, text);
}

}  // namespace zirconv::platform

extern "C" ZIRCONV_API ZirConvMessageHandler ZirConv_SetMessageHandler(ZirConvMessageHandler handler) {
    using namespace zirconv::platform;
    return currentHandler.exchange(handler ? handler : &writeToStandardError,
                                   std::memory_order_acq_rel);
}
