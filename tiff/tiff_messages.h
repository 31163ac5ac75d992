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
// is also written into `message` (with per-handle routing only; otherwise
// nothing is written). For the entry points that report a ZirConvMessage.
class ErrorTextCapture {
public:
    explicit ErrorTextCapture(ZirConvMessage *message);
    ~ErrorTextCapture();
    ErrorTextCapture(const ErrorTextCapture &) = delete;
    ErrorTextCapture &operator=(const ErrorTextCapture &) = delete;
    // True when an error was written into the message.
    bool captured() const { return captured_; }
    void noteCaptured() { captured_ = true; }
    ZirConvMessage *message() const { return message_; }

private:
    ZirConvMessage *message_;
    ErrorTextCapture *outer_;
    bool captured_ = false;
};

// True when messages are routed per handle and libtiff's global handlers are
// left alone.
bool messagesRoutedPerHandle();

}  // namespace zirconv::tiff
