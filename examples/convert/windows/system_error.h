// Windows' own text for an error code, for the program's error lines.
#pragma once

#include <windows.h>

#include <string>

namespace convert {

std::string systemErrorText(DWORD code);

}  // namespace convert
