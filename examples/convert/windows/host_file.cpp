#include "host_file.h"

#include <windows.h>

#include "system_error.h"

namespace convert {

int32_t openHostFile(const std::string &path, std::string &error) {
    HFILE file = _lopen(path.c_str(), OF_READ);
    if (file == HFILE_ERROR) {
        error = "cannot open " + path + ": " + systemErrorText(GetLastError());
        return -1;
    }
    return static_cast<int32_t>(file);
}

int32_t createHostFile(const std::string &path, IfExists existing, std::string &reason) {
    if (existing == IfExists::Truncate) {
        HFILE file = _lcreat(path.c_str(), 0);
        if (file == HFILE_ERROR) {
            reason = systemErrorText(GetLastError());
            return -1;
        }
        return static_cast<int32_t>(file);
    }
    // _lcreat has no way to keep what the file holds; this is its call with
    // "open always" in place of "create always". The handle, a kernel handle,
    // fits in 32 bits as an HFILE does.
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = systemErrorText(GetLastError());
        return -1;
    }
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(file));
}

bool closeHostFile(int32_t handle) {
    return _lclose(static_cast<HFILE>(handle)) == 0;
}

}  // namespace convert
