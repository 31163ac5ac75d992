#include "zirconv_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace convert {

ZirConvLibrary::~ZirConvLibrary() {
    if (handle_) dlclose(handle_);
}

std::string libraryBesideProgram() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "libzirconv.so";
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + "libzirconv.so";
}

bool ZirConvLibrary::load(const std::string &path, std::string &error) {
    std::string file = path.empty() ? libraryBesideProgram() : path;
    // Installed apart from the library: let the dynamic loader find it by
    // its soname.
    if (path.empty() && access(file.c_str(), F_OK) != 0) file = "libzirconv.so.1";
    // RTLD_LOCAL keeps the library's libjpeg and libtiff out of the global
    // namespace, as a host does with any plug-in. RTLD_NODELETE keeps its code
    // mapped after dlclose: the message handlers it may have left in a libtiff
    // that the host shares must never point into unmapped memory.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        const char *why = dlerror();
        error = "cannot load " + file + ": " + (why ? why : "unknown reason");
        return false;
    }
    std::string missing;
#define ZIRCONV_ENTRY(name)                                                   \
    name = reinterpret_cast<decltype(name)>(dlsym(handle_, #name));           \
    if (!name) missing += (missing.empty() ? "" : ", ") + std::string(#name);
#include "zirconv_entry_points.inc"
#undef ZIRCONV_ENTRY
    if (!missing.empty()) {
        error = file + " lacks entry points: " + missing;
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    return true;
}

} // namespace convert
