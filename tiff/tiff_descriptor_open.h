// The open over a caller's file descriptor, which passes to the TIFF handle
// with the call: closed by TIFFClose after a successful open, and closed here,
// exactly once, when the open fails.
#pragma once

#include <tiffio.h>

namespace zirconv::tiff {

TIFF *openOwnedDescriptor(int descriptor, const char *name, const char *mode);

}  // namespace zirconv::tiff
