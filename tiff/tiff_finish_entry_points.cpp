// The exported entry points that tell a host whether what it wrote through a
// TIFF handle really reached the file or stream: libtiff reports a failed
// directory write only through its error handler and its own results, which
// the version 1 close drops, and does not know whether every row of a page
// was written at all.
#include <fcntl.h>
#include <tiffio.h>

#include <cstdint>
#include <string>

#include "common/failure.h"
#include "tiff/tiff_messages.h"
#include "tiff/tiff_page_record.h"
#include "zirconv.h"

namespace {

using zirconv::fail;
using zirconv::Failure;
using zirconv::tiff::ErrorTextCapture;
using zirconv::tiff::PageRecord;

[[noreturn]] void writeFailed(const ErrorTextCapture &capture, const char *ours) {
    throw Failure(ZIRCONV_IO_ERROR, capture.textOr(ours));
}

void requireHandle(const struct tiff *tif) {
    if (tif == nullptr) fail(ZIRCONV_BAD_ARGUMENT, "the TIFF handle is null");
}

// A failed write reported earlier (a scanline write that returned -1) makes
// whatever follows unreliable: it is what the checked calls report first.
void reportEarlierFailure(const PageRecord *record) {
    if (record != nullptr && !record->firstFailure().empty()) {
        throw Failure(ZIRCONV_IO_ERROR, record->firstFailure());
    }
}

// A page has a directory worth writing once it has a width: before that
// libtiff would refuse it, and there is nothing a reader could use.
bool pageHasLayout(TIFF *tif) {
    uint32_t width = 0;
    return TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1;
}

void flushPage(TIFF *tif) {
    requireHandle(tif);
    if (TIFFGetMode(tif) == O_RDONLY) return;
    PageRecord *record = zirconv::tiff::pageRecord(tif);
    ErrorTextCapture capture;
    reportEarlierFailure(record);
    if (!pageHasLayout(tif)) {
        if (TIFFFlushData(tif) != 1) writeFailed(capture, "the strip data could not be written");
        return;
    }
    // Only whole strips go out: libtiff writes a strip when the next one
    // begins, and a part of a strip put out before the directory would be
    // continued over the directory by the rows that follow, so the strip
    // being filled stays in memory.
    if (TIFFCurrentRow(tif) > 0 && !zirconv::tiff::stripPartlyFilled(tif) &&
        TIFFFlushData(tif) != 1) {
        if (record != nullptr) record->noteWriteFailure("the strip data could not be written");
        writeFailed(capture, "the strip data could not be written");
    }
    if (record != nullptr && record->directoryMayHaveGrown()) {
        // The checkpoint would write the larger directory over the rows
        // that follow its old place; the close moves it to the end instead.
        fail(ZIRCONV_UNSUPPORTED,
             "a field was set after the page's directory was first written: "
             "the whole strips were written, the directory is written at the close");
    }
    if (record != nullptr && record->partOfStripOut(TIFFCurrentStrip(tif)) &&
        zirconv::tiff::stripPartlyFilled(tif)) {
        fail(ZIRCONV_UNSUPPORTED,
             "ZirConv_TIFFFlushData wrote part of the strip being filled: the "
             "directory is written once the strip is complete, or at the close");
    }
    // libtiff's own flush writes the directory as the page's last one and
    // starts a new, empty page; the checkpoint writes it and keeps the page
    // open, so that rows can follow and the directory be written again.
    if (TIFFCheckpointDirectory(tif) != 1) {
        if (record != nullptr) record->noteWriteFailure("the directory could not be written");
        writeFailed(capture, "the directory could not be written");
    }
    if (record != nullptr) record->noteDirectoryPlaced();
}

void closeChecked(TIFF *tif) {
    requireHandle(tif);
    ErrorTextCapture capture;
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
    if (!earlier.empty()) throw Failure(ZIRCONV_IO_ERROR, earlier);
    if (!flushed) writeFailed(capture, "the strips or the directory could not be written");
    if (!missing.empty()) throw Failure(ZIRCONV_DATA_ENDS_EARLY, missing);
    if (!closed) writeFailed(capture, "the file could not be closed");
}

}  // namespace

extern "C" {

ZIRCONV_API ZirConvStatus ZirConv_TIFFFlush(struct tiff *tif, ZirConvMessage *message) {
    return zirconv::runCall(message, [&] { flushPage(tif); });
}

ZIRCONV_API ZirConvStatus ZirConv_TIFFCloseChecked(struct tiff *tif, ZirConvMessage *message) {
    return zirconv::runCall(message, [&] { closeChecked(tif); });
}

}  // extern "C"
