// libzirconv loaded at run time, the way an image application loads a
// plug-in: the program links nothing of the library and reaches every entry
// point by name through the system's loader (library_loader.h).
#pragma once

#include <string>

#include "zirconv.h"

namespace convert {

class ZirConvLibrary {
public:
    ZirConvLibrary() = default;
    ~ZirConvLibrary();
    ZirConvLibrary(const ZirConvLibrary &) = delete;
    ZirConvLibrary &operator=(const ZirConvLibrary &) = delete;

    // Loads the library at `path` (empty: libzirconv.so, or zirconv.dll on
    // Windows, beside the running program, or else wherever the system's
    // loader finds it) and resolves every entry point this program uses. On
    // failure returns false with the reason in `error`.
    bool load(const std::string &path, std::string &error);

    // The entry points, typed with zirconv.h's pointer types.
#define ZIRCONV_ENTRY(name) PFN_##name name = nullptr;
#include "zirconv_entry_points.inc"
#undef ZIRCONV_ENTRY

private:
    void *handle_ = nullptr;
};

}  // namespace convert
