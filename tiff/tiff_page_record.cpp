#include "tiff/tiff_page_record.h"

#include <cstring>
#include <new>

namespace zirconv::tiff {
namespace {

// The client-information name the record is filed under on a handle.
constexpr const char *kRecordName = "zirconv page record";

// How many planes the current page's rows come in: one each sample when
// planes are separate, otherwise one.
uint16_t planeCount(TIFF *tif) {
    uint16_t planarConfig = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planarConfig);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    return planarConfig == PLANARCONFIG_SEPARATE && samples > 1 ? samples : 1;
}

bool modeWrites(const char *mode) {
    return mode != nullptr && (mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+'));
}

}  // namespace

PageRecord::PageRecord(bool newPage, uint32_t pageNumber)
    : newPage_(newPage), pageNumber_(pageNumber), directoryPlaced_(!newPage) {}

void PageRecord::noteRowWritten(TIFF *tif, uint32_t row, uint16_t sample) {
    const uint16_t plane = planeCount(tif) > 1 ? sample : 0;
    if (plane >= planes_.size()) planes_.resize(size_t{plane} + 1);
    planes_[plane].add(row);
}

void PageRecord::noteWriteFailure(const std::string &what) {
    if (firstFailure_.empty()) firstFailure_ = what;
}

std::string PageRecord::missingRows(TIFF *tif) const {
    uint32_t height = 0;
    if (!newPage_ || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1 || height == 0) {
        return {};
    }
    const uint16_t planes = planeCount(tif);
    for (uint16_t plane = 0; plane < planes; ++plane) {
        const uint32_t row = plane < planes_.size() ? planes_[plane].firstMissing(height) : 0;
        if (row == height) continue;
        std::string text = "page " + std::to_string(pageNumber_) + " has rows that were never " +
                           "written, from row " + std::to_string(row);
        if (planes > 1) text += " of plane " + std::to_string(plane);
        return text + " (of " + std::to_string(height) + ")";
    }
    return {};
}

bool stripPartlyFilled(TIFF *tif) {
    uint32_t rowsPerStrip = 0, height = 0;
    const uint32_t row = TIFFCurrentRow(tif);
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) != 1 ||
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1 || rowsPerStrip == 0 || row == 0) {
        return false;
    }
    return row % rowsPerStrip != 0 && row != height;
}

void attachPageRecord(TIFF *tif, const char *mode) {
    if (tif == nullptr || !modeWrites(mode)) return;
    // "w" starts the file's first page, "a" one after those already there;
    // "r+" updates the page it read.
    const bool newPage = mode[0] == 'w' || mode[0] == 'a';
    const uint32_t pageNumber = mode[0] == 'a' ? TIFFNumberOfDirectories(tif) + 1u : 1u;
    PageRecord *record = new (std::nothrow) PageRecord(newPage, pageNumber);
    if (record == nullptr) return;
    TIFFSetClientInfo(tif, record, kRecordName);
    // libtiff reports no failure of its own allocation: look the record up.
    if (TIFFGetClientInfo(tif, kRecordName) != record) delete record;
}

PageRecord *pageRecord(TIFF *tif) {
    return static_cast<PageRecord *>(TIFFGetClientInfo(tif, kRecordName));
}

void releasePageRecord(TIFF *tif) {
    PageRecord *record = pageRecord(tif);
    if (record == nullptr) return;
    TIFFSetClientInfo(tif, nullptr, kRecordName);
    delete record;
}

}  // namespace zirconv::tiff
