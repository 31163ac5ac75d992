#include "library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace convert {

std::string libraryBesideProgram() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "libzirconv.so";
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + "libzirconv.so";
}

std::string installedLibraryName() {
    return "libzirconv.so.1";
}

bool fileExists(const std::string &path) {
    return access(path.c_str(), F_OK) == 0;
}

void *openLibrary(const std::string &file, std::string &why) {
    // RTLD_LOCAL keeps the library's libjpeg and libtiff out of the global
    // namespace, as a host does with any plug-in. RTLD_NODELETE keeps its code
    // mapped after dlclose: the message handlers it may have left in a libtiff
    // that the host shares must never point into unmapped memory.
    void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        const char *reason = dlerror();
        why = reason ? reason : "unknown reason";
    }
    return library;
}

void *findFunction(void *library, const char *name) {
    return dlsym(library, name);
}

void closeLibrary(void *library) {
    dlclose(library);
}

}  // namespace convert
