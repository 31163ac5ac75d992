#include "library_loader.h"

#include <windows.h>

#include "system_error.h"

namespace convert {

std::string libraryBesideProgram() {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    if (n == 0 || n >= sizeof exe) return "zirconv.dll";
    std::string path(exe, n);
    size_t slash = path.find_last_of("\\/");
    return path.substr(0, slash + 1) + "zirconv.dll";
}

// LoadLibrary searches the program's folder, the system folders and PATH.
std::string installedLibraryName() {
    return "zirconv.dll";
}

bool fileExists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void *openLibrary(const std::string &file, std::string &why) {
    // The DLL carries its own libjpeg and libtiff, so unloading it leaves no
    // handler behind in a library the program shares.
    HMODULE library = LoadLibraryA(file.c_str());
    if (!library) why = systemErrorText(GetLastError());
    return reinterpret_cast<void *>(library);
}

void *findFunction(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void *library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace convert
