// A file opened as the library's descriptor entry points take it: a POSIX
// descriptor (posix/host_file.cpp), or on Windows the handle _lopen or
// _lcreat returns (windows/host_file.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace convert {

// Opens the file for reading: -1 on failure, with the reason in `error`.
int32_t openHostFile(const std::string &path, std::string &error);

// What creating a file does to one that is already there.
enum class IfExists { Truncate, Keep };

// Opens the file for reading and writing, creating it when it is absent, as
// the library creates the files it writes by name: -1 on failure, with the
// system's reason alone (no path) in `reason`.
int32_t createHostFile(const std::string &path, IfExists existing, std::string &reason);

// Whether the handle closed cleanly: a written file can still fail here.
bool closeHostFile(int32_t handle);

}  // namespace convert
