// The exported entry points that tell a host whether what it wrote through a
// TIFF handle really reached the file or stream: libtiff reports a failed
// directory write only through its error handler and its own results, which
// the version 1 close drops.
#include <fcntl.h>
#include <tiffio.h>

#include "common/status.h"
#include "tiff/tiff_messages.h"
#include "zirconv.h"

namespace {

// libtiff's text when it gave one, otherwise ours.
ZirConvStatus failure(const zirconv::tiff::ErrorTextCapture &capture, ZirConvMessage *message,
                      const char *text) {
    if (!capture.captured()) zirconv::setMessage(message, text);
    return ZIRCONV_IO_ERROR;
}

}  // namespace

extern "C" {

ZIRCONV_API ZirConvStatus ZirConv_TIFFFlush(struct tiff *tif, ZirConvMessage *message) {
    zirconv::clearMessage(message);
    if (tif == nullptr) {
        zirconv::setMessage(message, "the TIFF handle is null");
        return ZIRCONV_BAD_ARGUMENT;
    }
    zirconv::tiff::ErrorTextCapture capture(message);
    if (TIFFFlush(tif) != 1) {
        return failure(capture, message, "the strips or the directory could not be written");
    }
    return ZIRCONV_OK;
}

ZIRCONV_API ZirConvStatus ZirConv_TIFFCloseChecked(struct tiff *tif, ZirConvMessage *message) {
    zirconv::clearMessage(message);
    if (tif == nullptr) {
        zirconv::setMessage(message, "the TIFF handle is null");
        return ZIRCONV_BAD_ARGUMENT;
    }
    zirconv::tiff::ErrorTextCapture capture(message);
    // What TIFFClose does, with the results kept: flush (a handle open for
    // reading has nothing to write), release the handle, close the file.
    const bool writing = TIFFGetMode(tif) != O_RDONLY;
    const bool flushed = !writing || TIFFFlush(tif) == 1;
    TIFFCloseProc closeFile = TIFFGetCloseProc(tif);
    thandle_t file = TIFFClientdata(tif);
    TIFFCleanup(tif);
    const bool closed = (*closeFile)(file) == 0;
    if (!flushed)
        return failure(capture, message, "the strips or the directory could not be written");
    if (!closed) return failure(capture, message, "the file could not be closed");
    return ZIRCONV_OK;
}

}  // extern "C"
