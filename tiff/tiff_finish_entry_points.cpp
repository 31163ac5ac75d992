// The exported entry points that tell a host whether what it wrote through a
// TIFF handle really reached the file or stream: libtiff reports a failed
// directory write only through its error handler and its own results, which
// the version 1 close drops, and does not know whether every row of a page
// was written at all.
#include <fcntl.h>
#include <tiffio.h>

#include <cstdint>
#include <string>

#include "common/status.h"
#include "tiff/tiff_messages.h"
#include "tiff/tiff_page_record.h"
#include "zirconv.h"

namespace {

using zirconv::tiff::PageRecord;

// libtiff's text when it gave one, otherwise ours.
ZirConvStatus failure(const zirconv::tiff::ErrorTextCapture &capture, ZirConvMessage *message,
                      const char *text) {
    if (!capture.captured()) zirconv::setMessage(message, text);
    return ZIRCONV_IO_ERROR;
}

// A failed write reported earlier (a scanline write that returned -1) makes
// whatever follows unreliable: it is what the checked calls report first.
ZirConvStatus earlierFailure(const PageRecord *record, ZirConvMessage *message) {
    if (record == nullptr || record->firstFailure().empty()) return ZIRCONV_OK;
    zirconv::setMessage(message, record->firstFailure());
    return ZIRCONV_IO_ERROR;
}

// A page has a directory worth writing once it has a width: before that
// libtiff would refuse it, and there is nothing a reader could use.
bool pageHasLayout(TIFF *tif) {
    uint32_t width = 0;
    return TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1;
}

}  // namespace

extern "C" {

ZIRCONV_API ZirConvStatus ZirConv_TIFFFlush(struct tiff *tif, ZirConvMessage *message) {
    zirconv::clearMessage(message);
    if (tif == nullptr) {
        zirconv::setMessage(message, "the TIFF handle is null");
        return ZIRCONV_BAD_ARGUMENT;
    }
    if (TIFFGetMode(tif) == O_RDONLY) return ZIRCONV_OK;
    PageRecord *record = zirconv::tiff::pageRecord(tif);
    zirconv::tiff::ErrorTextCapture capture(message);
    ZirConvStatus earlier = earlierFailure(record, message);
    if (earlier != ZIRCONV_OK) return earlier;
    if (!pageHasLayout(tif)) {
        if (TIFFFlushData(tif) == 1) return ZIRCONV_OK;
        return failure(capture, message, "the strip data could not be written");
    }
    // Only whole strips go out: libtiff writes a strip when the next one
    // begins, and a part of a strip put out before the directory would be
    // continued over the directory by the rows that follow, so the strip
    // being filled stays in memory.
    if (TIFFCurrentRow(tif) > 0 && !zirconv::tiff::stripPartlyFilled(tif) &&
        TIFFFlushData(tif) != 1) {
        if (record != nullptr) record->noteWriteFailure("the strip data could not be written");
        return failure(capture, message, "the strip data could not be written");
    }
    if (record != nullptr && record->directoryMayHaveGrown()) {
        // The checkpoint would write the larger directory over the rows
        // that follow its old place; the close moves it to the end instead.
        zirconv::setMessage(message,
                            "a field was set after the page's directory was first written: "
                            "the whole strips were written, the directory is written at the close");
        return ZIRCONV_UNSUPPORTED;
    }
    if (record != nullptr && record->partOfStripOut(TIFFCurrentStrip(tif)) &&
        zirconv::tiff::stripPartlyFilled(tif)) {
        zirconv::setMessage(message,
                            "ZirConv_TIFFFlushData wrote part of the strip being filled: the "
                            "directory is written once the strip is complete, or at the close");
        return ZIRCONV_UNSUPPORTED;
    }
    // libtiff's own flush writes the directory as the page's last one and
    // starts a new, empty page; the checkpoint writes it and keeps the page
    // open, so that rows can follow and the directory be written again.
    if (TIFFCheckpointDirectory(tif) != 1) {
        if (record != nullptr) record->noteWriteFailure("the directory could not be written");
        return failure(capture, message, "the directory could not be written");
    }
    if (record != nullptr) record->noteDirectoryPlaced();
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
    // The page's rows are counted first: libtiff's flush ends the page.
    const bool writing = TIFFGetMode(tif) != O_RDONLY;
    const PageRecord *record = zirconv::tiff::pageRecord(tif);
    const std::string missing = writing && record != nullptr ? record->missingRows(tif) : "";
    const std::string earlier = record != nullptr ? record->firstFailure() : "";
    zirconv::tiff::releasePageRecord(tif);
    const bool flushed = !writing || TIFFFlush(tif) == 1;
    TIFFCloseProc closeFile = TIFFGetCloseProc(tif);
    thandle_t file = TIFFClientdata(tif);
    TIFFCleanup(tif);
    const bool closed = (*closeFile)(file) == 0;
    if (!earlier.empty()) {
        zirconv::setMessage(message, earlier);
        return ZIRCONV_IO_ERROR;
    }
    if (!flushed)
        return failure(capture, message, "the strips or the directory could not be written");
    if (!missing.empty()) {
        zirconv::setMessage(message, missing);
        return ZIRCONV_DATA_ENDS_EARLY;
    }
    if (!closed) return failure(capture, message, "the file could not be closed");
    return ZIRCONV_OK;
}

}  // extern "C"
