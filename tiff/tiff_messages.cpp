#include "tiff/tiff_messages.h"

#include <tiffvers.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/status.h"

// libtiff announces per-handle message handlers (TIFFOpenOptions with the
// *Ext opens) from 4.5.0 on; TIFFLIB_AT_LEAST itself arrived with 4.5.0.
// ZIRCONV_TIFF_GLOBAL_MESSAGES forces the global-handler variant, so that it
// can be built and tested on a newer libtiff as well.
#if !defined(ZIRCONV_TIFF_GLOBAL_MESSAGES) && defined(TIFFLIB_AT_LEAST)
#if TIFFLIB_AT_LEAST(4, 5, 0)
#define ZIRCONV_TIFF_PER_HANDLE_MESSAGES 1
#endif
#endif

namespace zirconv::tiff {
namespace {

void silentHandler(const char *, const char *, va_list) {}

// The capture of the call running on this thread, if any.
thread_local ErrorTextCapture *activeCapture = nullptr;

}  // namespace

ErrorTextCapture::ErrorTextCapture() : outer_(activeCapture) {
    activeCapture = this;
}

ErrorTextCapture::~ErrorTextCapture() {
    activeCapture = outer_;
}

#if defined(ZIRCONV_TIFF_PER_HANDLE_MESSAGES)

namespace {

std::atomic<ZirConvTIFFErrorHandler> errorHandler{&silentHandler};

// libtiff's per-handle handlers take the handle and a user pointer and return
// whether the message was dealt with. Returning 1 keeps the message away from
// libtiff's global handlers, which belong to whoever else uses libtiff.
int routeError(TIFF *, void *, const char *module, const char *format, va_list args) {
    ErrorTextCapture *capture = activeCapture;
    if (capture != nullptr && !capture->captured()) {
        // The host's handler consumes the arguments too.
        va_list copy;
        va_copy(copy, args);
        char text[256];
        std::vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
        capture->keep(module != nullptr && *module != '\0' ? std::string(module) + ": " + text
                                                           : std::string(text));
    }
    ZirConvTIFFErrorHandler handler = errorHandler.load(std::memory_order_acquire);
    if (handler != nullptr) handler(module, format, args);
    return 1;
}

int dropWarning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

// Open options carrying the routing, released when the open is over (libtiff
// copies what it needs into the handle).
class RoutedOpenOptions {
public:
    RoutedOpenOptions() : options_(TIFFOpenOptionsAlloc()) {
        if (options_ == nullptr) return;
        TIFFOpenOptionsSetErrorHandlerExtR(options_, &routeError, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options_, &dropWarning, nullptr);
    }
    ~RoutedOpenOptions() {
        if (options_ != nullptr) TIFFOpenOptionsFree(options_);
    }
    RoutedOpenOptions(const RoutedOpenOptions &) = delete;
    RoutedOpenOptions &operator=(const RoutedOpenOptions &) = delete;

    // Null when the options could not be allocated: the open must then fail,
    // since without them messages would reach the global handlers.
    TIFFOpenOptions *get() const { return options_; }

private:
    TIFFOpenOptions *options_;
};

}  // namespace

ZirConvTIFFErrorHandler exchangeErrorHandler(ZirConvTIFFErrorHandler handler) {
    return errorHandler.exchange(handler, std::memory_order_acq_rel);
}

TIFF *openNamedFile(const char *name, const char *mode) {
    RoutedOpenOptions options;
    if (options.get() == nullptr) return nullptr;
    return TIFFOpenExt(name, mode, options.get());
}

TIFF *openDescriptor(int descriptor, const char *name, const char *mode) {
    RoutedOpenOptions options;
    if (options.get() == nullptr) return nullptr;
    return TIFFFdOpenExt(descriptor, name, mode, options.get());
}

TIFF *openClient(const char *name, const char *mode, thandle_t clientData, TIFFReadWriteProc read,
                 TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                 TIFFMapFileProc map, TIFFUnmapFileProc unmap) {
    RoutedOpenOptions options;
    if (options.get() == nullptr) return nullptr;
    return TIFFClientOpenExt(name, mode, clientData, read, write, seek, close, size, map, unmap,
                             options.get());
}

void reportHandleError(TIFF *tif, const char *module, const char *text) {
    TIFFErrorExtR(tif, module, "%s", text);
}

bool messagesRoutedPerHandle() {
    return true;
}

#else  // libtiff without per-handle handlers: its global handlers are ours.

namespace {

// Installed while the library is being loaded, before any entry point runs.
const bool silentHandlersInstalled = [] {
    TIFFSetErrorHandler(&silentHandler);
    TIFFSetWarningHandler(&silentHandler);
    return true;
}();

}  // namespace

ZirConvTIFFErrorHandler exchangeErrorHandler(ZirConvTIFFErrorHandler handler) {
    (void)silentHandlersInstalled;
    return TIFFSetErrorHandler(handler);
}

TIFF *openNamedFile(const char *name, const char *mode) {
    return TIFFOpen(name, mode);
}

TIFF *openDescriptor(int descriptor, const char *name, const char *mode) {
    return TIFFFdOpen(descriptor, name, mode);
}

TIFF *openClient(const char *name, const char *mode, thandle_t clientData, TIFFReadWriteProc read,
                 TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                 TIFFMapFileProc map, TIFFUnmapFileProc unmap) {
    return TIFFClientOpen(name, mode, clientData, read, write, seek, close, size, map, unmap);
}

void reportHandleError(TIFF *tif, const char *module, const char *text) {
    TIFFErrorExt(TIFFClientdata(tif), module, "%s", text);
}

bool messagesRoutedPerHandle() {
    return false;
}

#endif

}  // namespace zirconv::tiff
