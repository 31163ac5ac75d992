/*
 * Fills the class's function pointers from a library opened at run time; load either resolves all
 * of them or returns false with no library held, and the destructor closes what a successful load
 * kept.
 */
#include "zirconv_library.h"

#include "library_loader.h"

namespace convert {

ZirConvLibrary::~ZirConvLibrary() {
    if (handle_) closeLibrary(handle_);
}

bool ZirConvLibrary::load(const std::string &path, std::string &error) {
    std::string file = path.empty() ? libraryBesideProgram() : path;
    // Installed apart from the library: let the system's loader find it.
    if (path.empty() && !fileExists(file)) file = installedLibraryName();
    std::string why;
    handle_ = openLibrary(file, why);
    if (!handle_) {
        error = "cannot load " + file + ": " + why;
        return false;
    }
    std::string missing;
#define ZIRCONV_ENTRY(name)                                                \
    name = reinterpret_cast<decltype(name)>(findFunction(handle_, #name)); \
    if (!name) missing += (missing.empty() ? "" : ", ") + std::string(#name);
#include "zirconv_entry_points.inc"
#undef ZIRCONV_ENTRY
    // The names are gathered first, so one message lists all the missing ones.
    if (!missing.empty()) {
        error = file + " lacks entry points: " + missing;
        closeLibrary(handle_);
        // Keeps the destructor from closing the library a second time.
        handle_ = nullptr;
        return false;
    }
    return true;
}

}  // namespace convert
