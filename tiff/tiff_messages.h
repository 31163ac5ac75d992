// Where libtiff's messages about this library's TIFF handles go.
//
// Errors go to one process-wide handler, silent until the host installs its
// own with ZirConv_TIFFSetErrorHandler; warnings are always dropped. With a
// libtiff that supports per-handle handlers (4.5 and later) every handle is
// opened with handlers of its own, so a host that also uses libtiff directly
// keeps its own global handlers. With an older libtiff the silent handlers
// are installed as libtiff's global ones when the library is loaded.
//
// The three open functions below are the only way this library opens a TIFF:
// they attach the message routing to the new handle.
#pragma once

#include <tiffio.h>

#include <string>

#include "zirconv.h"

namespace zirconv::tiff {

// Replaces the error handler and returns the previous one. Null silences.
ZirConvTIFFErrorHandler exchangeErrorHandler(ZirConvTIFFErrorHandler handler);

TIFF *openNamedFile(const char *name, const char *mode);
TIFF *openDescriptor(int descriptor, const char *name, const char *mode);
TIFF *openClient(const char *name, const char *mode, thandle_t clientData, TIFFReadWriteProc read,
                 TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                 TIFFMapFileProc map, TIFFUnmapFileProc unmap);

// Sends an error of this library's own about `tif` to where libtiff's errors
// about it go.
void reportHandleError(TIFF *tif, const char *module, const char *text);

// While one lives, the first libtiff error about any handle on this thread
// is also kept here (with per-handle routing only; otherwise nothing is
// kept). For the entry points that report libtiff's text of a failure.
class ErrorTextCapture {
public:
    ErrorTextCapture();
    ~ErrorTextCapture();
    ErrorTextCapture(const ErrorTextCapture &) = delete;
    ErrorTextCapture &operator=(const ErrorTextCapture &) = delete;
    // True when an error was kept.
    bool captured() const { return !text_.empty(); }
    const std::string &text() const { return text_; }
    void keep(const std::string &text) { text_ = text; }
    // libtiff's text when it gave one, otherwise `ours`.
    std::string textOr(const char *ours) const { return captured() ? text_ : ours; }

private:
    ErrorTextCapture *outer_;
    std::string text_;
};

// True when messages are routed per handle and libtiff's global handlers are
// left alone.
bool messagesRoutedPerHandle();

}  // namespace zirconv::tiff
