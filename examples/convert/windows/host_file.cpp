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

void closeHostFile(int32_t handle) { _lclose(static_cast<HFILE>(handle)); }

} // namespace convert
