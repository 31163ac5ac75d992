/*
 * Hands the scaling straight to the Win32 MulDiv call, unchanged.
 */
#include "platform/mul_div.h"

#include <windows.h>

namespace zirconv::platform {

int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
    return MulDiv(a, b, c);
}

}  // namespace zirconv::platform
