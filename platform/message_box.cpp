/*
 * Holds the handler in one atomic pointer shared by all threads, so it can be swapped while
 * another thread shows a box.
 */
#include "platform/message_box.h"

#include <atomic>

#include "platform/default_message_box.h"
#include "zirconv.h"

namespace zirconv::platform {
namespace {

std::atomic<ZirConvMessageHandler> currentHandler{&defaultMessageBox};

}  // namespace

void showMessageBox(const char *caption, const char *text) {
    currentHandler.load(std::memory_order_acquire)(caption, text);
}

}  // namespace zirconv::platform

extern "C" ZIRCONV_API ZirConvMessageHandler
ZirConv_SetMessageHandler(ZirConvMessageHandler handler) {
    using namespace zirconv::platform;
    // Null reinstalls the default, so showMessageBox can call the loaded pointer without a check.
    return currentHandler.exchange(handler ? handler : &defaultMessageBox,
                                   std::memory_order_acq_rel);
}
