// What this library saw of the page a writable TIFF handle is writing: the
// rows ZirConv_TIFFWriteScanline wrote, the first write that failed and
// whether the page's directory already has a place in the file. The checked
// flush and close read it to tell a host whether the page can be read back
// whole, which libtiff itself does not track row by row.
//
// The record hangs on the handle as libtiff client information, attached by
// the open entry points and released by the close entry points.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tiff/written_rows.h"

namespace zirconv::tiff {

class PageRecord {
public:
    // `newPage`: the handle starts a page of its own ("w", "a"), rather than
    // updating one already in the file ("r+"), whose rows are there already.
    PageRecord(bool newPage, uint32_t pageNumber);

    // `sample` is the plane of a page whose planes are separate, and ignored
    // otherwise, as libtiff ignores it.
    void noteRowWritten(TIFF *tif, uint32_t row, uint16_t sample);
    // Keeps the first failure only: later ones usually follow from it.
    void noteWriteFailure(const std::string &what);
    void noteFieldSet() { fieldSetSincePlaced_ = directoryPlaced_; }
    void noteDirectoryPlaced() {
        directoryPlaced_ = true;
        fieldSetSincePlaced_ = false;
    }

    // ZirConv_TIFFFlushData put out the first rows of strip `strip` while it
    // was being filled.
    void notePartStripOut(uint32_t strip) { partStripOut_ = strip; }
    // A directory written now would lie where the rest of that strip goes.
    bool partOfStripOut(uint32_t strip) const { return partStripOut_ == strip; }

    bool newPage() const { return newPage_; }
    uint32_t pageNumber() const { return pageNumber_; }
    const std::string &firstFailure() const { return firstFailure_; }
    // libtiff writes a directory that has a place in the file over that
    // place; once a field was set, it may have grown past it, onto the rows
    // written since.
    bool directoryMayHaveGrown() const { return fieldSetSincePlaced_; }

    // A text naming the first row of the page's current layout that was not
    // written (with its plane when planes are separate); empty when every
    // row was, or the page is not one this handle started.
    std::string missingRows(TIFF *tif) const;

private:
    bool newPage_;
    uint32_t pageNumber_;
    bool directoryPlaced_;
    bool fieldSetSincePlaced_ = false;
    uint32_t partStripOut_ = UINT32_MAX;
    std::vector<WrittenRows> planes_;
    std::string firstFailure_;
};

// True while a strip of the current page holds some rows and awaits more:
// libtiff keeps it in memory until the next strip begins.
bool stripPartlyFilled(TIFF *tif);

// Attaches a record to a handle just opened with `mode`; nothing for a
// handle open for reading only. Without memory for it the handle goes
// unrecorded and the checked calls check what libtiff reports only.
void attachPageRecord(TIFF *tif, const char *mode);
// The handle's record, or null.
PageRecord *pageRecord(TIFF *tif);
// Frees the record; the handle must be closed right after.
void releasePageRecord(TIFF *tif);

}  // namespace zirconv::tiff
