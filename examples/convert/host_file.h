// A file opened for reading as the library's descriptor entry points take
// it: a POSIX descriptor (posix/host_file.cpp), or on Windows the handle
// _lopen returns (windows/host_file.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace convert {

// -1 on failure, with the reason in `error`.
int32_t openHostFile(const std::string &path, std::string &error);
void closeHostFile(int32_t handle);

} // namespace convert
