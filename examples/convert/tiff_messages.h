// The TIFF library's error messages, kept for the program's own error text.
#pragma once

#include <string>

#include "zirconv_library.h"

namespace convert {

// `what`, followed by the TIFF library's last message when there is one;
// the message is used up.
std::string tiffFailure(const std::string &what);

// Forgets a message left over from an earlier call.
void forgetTiffMessage();

// Closes a handle on every path out of a function.
struct TiffCloser {
    ZirConvLibrary &lib;
    struct tiff *tif;
    ~TiffCloser() {
        if (tif) lib.ZirConv_TIFFClose(tif);
    }
};

}  // namespace convert
