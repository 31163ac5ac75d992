// a * b / c rounded to the nearest integer, halves away from zero, computed
// without intermediate overflow. Returns -1 when c is 0 or the result does
// not fit in 32 bits. On Windows this is the kernel's MulDiv, which the
// progress arithmetic was designed around; elsewhere the same rule is
// computed here.
#pragma once

#include <cstdint>

namespace zirconv::platform {

int32_t mulDiv(int32_t a, int32_t b, int32_t c);

}  // namespace zirconv::platform
