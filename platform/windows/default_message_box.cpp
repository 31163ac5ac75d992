#include "platform/default_message_box.h"

#include <windows.h>

namespace zirconv::platform {

void defaultMessageBox(const char *caption, const char *text) {
    // No owner window: the library does not know the host's windows, and the
    // box must not depend on one still existing.
    MessageBoxA(nullptr, text ? text : "", caption ? caption : "", MB_ICONINFORMATION);
}

}  // namespace zirconv::platform
