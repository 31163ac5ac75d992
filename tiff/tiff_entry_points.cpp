// The exported TIFF entry points: thin wrappers over libtiff whose results
// are libtiff's, unchanged. A null handle gets the failure value without
// reaching libtiff, which would dereference it.
#include <tiffio.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tiff/tiff_descriptor_open.h"
#include "tiff/tiff_field_value.h"
#include "tiff/tiff_messages.h"
#include "tiff/tiff_page_record.h"
#include "tiff/tiff_stream.h"
#include "zirconv.h"

namespace {

using zirconv::tiff::FieldValue;

// Storage for values libtiff writes to addresses the caller did not provide:
// large and aligned enough for any single value or pointer it hands out.
union FieldScratch {
    void *address;
    uint64_t integer;
    double number;
};

// TIFFGetField writes as many values as the tag has, whatever the caller
// passed. Spare addresses after the caller's keep a tag with more parts than
// addresses from writing through whatever lies next on the argument list,
// and stand in for null addresses.
int32_t getFieldParts(TIFF *tif, uint32_t tag, void *first, void *second, void *third) {
    FieldScratch spare[4];
    return TIFFGetField(tif, tag, first != nullptr ? first : &spare[0],
                        second != nullptr ? second : &spare[1],
                        third != nullptr ? third : &spare[2], &spare[3]);
}

// The scanline size ZirConv_TIFFScanlineSize reports: libtiff's, or 0 when
// libtiff cannot compute it or it does not fit the 32-bit result.
int32_t reportableScanlineSize(TIFF *tif) {
    tmsize_t size = TIFFScanlineSize(tif);
    if (size < 0 || size > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(size);
}

// A host sizes its scanline buffer from ZirConv_TIFFScanlineSize. Where that
// size is 0, libtiff would still move a whole scanline of the size it knows,
// so the scanline calls refuse before reaching it; a null buffer likewise.
bool scanlineTransferAllowed(TIFF *tif, const void *buffer, const char *module) {
    if (buffer == nullptr) {
        zirconv::tiff::reportHandleError(tif, module, "The scanline buffer is null");
        return false;
    }
    if (reportableScanlineSize(tif) == 0) {
        zirconv::tiff::reportHandleError(
            tif, module, "The scanline size cannot be reported, so no scanline is transferred");
        return false;
    }
    return true;
}

// A handle that was opened for writing has a page record: what the set-field
// calls changed goes into it.
int32_t recordFieldSet(TIFF *tif, int32_t result) {
    zirconv::tiff::PageRecord *record = zirconv::tiff::pageRecord(tif);
    if (result == 1 && record != nullptr) record->noteFieldSet();
    return result;
}

// A handle just opened gets its page record before the host sees it.
TIFF *withPageRecord(TIFF *tif, const char *mode) {
    zirconv::tiff::attachPageRecord(tif, mode);
    return tif;
}

}  // namespace

extern "C" {

ZIRCONV_API struct tiff *ZirConv_TIFFOpen(const char *name, const char *mode) {
    if (name == nullptr || mode == nullptr) return nullptr;
    return withPageRecord(zirconv::tiff::openNamedFile(name, mode), mode);
}

ZIRCONV_API struct tiff *ZirConv_TIFFFdOpen(int32_t file, const char *name, const char *mode,
                                            int32_t /*ignored*/) {
    return withPageRecord(zirconv::tiff::openOwnedDescriptor(file, name, mode), mode);
}

ZIRCONV_API struct tiff *ZirConv_TIFF_StreamOpen(ByteStream *stream, const char *name,
                                                 const char *mode, int32_t size) {
    if (mode == nullptr) return nullptr;
    return withPageRecord(
        zirconv::tiff::openOverStream(stream, name != nullptr ? name : "", mode, size), mode);
}

ZIRCONV_API ZirConvTIFFErrorHandler ZirConv_TIFFSetErrorHandler(ZirConvTIFFErrorHandler handler) {
    return zirconv::tiff::exchangeErrorHandler(handler);
}

ZIRCONV_API int32_t ZirConv_TIFFGetField(struct tiff *tif, uint32_t tag, void *value) {
    if (tif == nullptr) return 0;
    return getFieldParts(tif, tag, value, nullptr, nullptr);
}

ZIRCONV_API int32_t ZirConv_TIFFGetField3(struct tiff *tif, uint32_t tag, void *value1,
                                          void *value2, void *value3) {
    if (tif == nullptr) return 0;
    return getFieldParts(tif, tag, value1, value2, value3);
}

ZIRCONV_API int32_t ZirConv_TIFFSetField(struct tiff *tif, uint32_t tag, intptr_t value) {
    if (tif == nullptr) return 0;
    return recordFieldSet(
        tif, zirconv::tiff::setFieldValue(tif, tag, {FieldValue::Source::Word, value, 0.0}));
}

ZIRCONV_API int32_t ZirConv_TIFFSetField_Int16(struct tiff *tif, uint32_t tag, int16_t value) {
    if (tif == nullptr) return 0;
    return recordFieldSet(
        tif, zirconv::tiff::setFieldValue(tif, tag, {FieldValue::Source::Integer16, value, 0.0}));
}

ZIRCONV_API int32_t ZirConv_TIFFSetField_Double(struct tiff *tif, uint32_t tag, double value) {
    if (tif == nullptr) return 0;
    return recordFieldSet(
        tif, zirconv::tiff::setFieldValue(tif, tag, {FieldValue::Source::Double, 0, value}));
}

ZIRCONV_API int32_t ZirConv_TIFFReadDirectory(struct tiff *tif) {
    if (tif == nullptr) return 0;
    return TIFFReadDirectory(tif);
}

ZIRCONV_API int32_t ZirConv_TIFFReadScanline(struct tiff *tif, void *buffer, uint32_t row,
                                             uint16_t sample) {
    if (tif == nullptr || !scanlineTransferAllowed(tif, buffer, "ZirConv_TIFFReadScanline")) {
        return -1;
    }
    return TIFFReadScanline(tif, buffer, row, sample);
}

ZIRCONV_API int32_t ZirConv_TIFFWriteScanline(struct tiff *tif, void *buffer, uint32_t row,
                                              uint16_t sample) {
    if (tif == nullptr || !scanlineTransferAllowed(tif, buffer, "ZirConv_TIFFWriteScanline")) {
        return -1;
    }
    zirconv::tiff::PageRecord *record = zirconv::tiff::pageRecord(tif);
    if (record == nullptr) return TIFFWriteScanline(tif, buffer, row, sample);
    // The checked flush and close report what became of every row.
    std::string reason;
    int32_t result;
    {
        zirconv::tiff::ErrorTextCapture capture;
        result = TIFFWriteScanline(tif, buffer, row, sample);
        reason = capture.text();
    }
    if (result == 1) {
        record->noteRowWritten(tif, row, sample);
    } else {
        std::string what = "row " + std::to_string(row) + " of page " +
                           std::to_string(record->pageNumber()) + " could not be written";
        if (!reason.empty()) what += ": " + reason;
        record->noteWriteFailure(what);
    }
    return result;
}

ZIRCONV_API int32_t ZirConv_TIFFScanlineSize(struct tiff *tif) {
    if (tif == nullptr) return 0;
    // A scanline too long for the 32-bit result is reported as libtiff
    // reports a size it cannot compute, rather than truncated.
    return reportableScanlineSize(tif);
}

ZIRCONV_API void ZirConv_TIFFClose(struct tiff *tif) {
    if (tif == nullptr) return;
    zirconv::tiff::releasePageRecord(tif);
    TIFFClose(tif);
}

ZIRCONV_API int32_t ZirConv_TIFFFlushData(struct tiff *tif) {
    if (tif == nullptr) return 0;
    const int32_t result = TIFFFlushData(tif);
    // A checked flush must not write the directory where the rest of this
    // strip is to go.
    zirconv::tiff::PageRecord *record = zirconv::tiff::pageRecord(tif);
    if (record != nullptr && result == 1 && zirconv::tiff::stripPartlyFilled(tif)) {
        record->notePartStripOut(TIFFCurrentStrip(tif));
    }
    return result;
}

ZIRCONV_API int32_t WEP(void) {
    return 1;
}

}  // extern "C"
