/*
 * Sorts libjpeg's fatal message codes into statuses; the listed codes keep their own status
 * whether or not the data had ended.
 */
#include "jpeg/jpeg_status.h"

#include "jpeg/libjpeg.h"

namespace zirconv {

ZirConvStatus statusForJpegError(int code, bool dataEnded) {
    switch (code) {
        case JERR_NO_SOI:
            return ZIRCONV_NOT_JPEG;
        case JERR_INPUT_EMPTY:
        case JERR_INPUT_EOF:
            return ZIRCONV_DATA_ENDS_EARLY;
        case JERR_FILE_READ:
        case JERR_FILE_WRITE:
            return ZIRCONV_IO_ERROR;
        case JERR_OUT_OF_MEMORY:
            return ZIRCONV_OUT_OF_MEMORY;
        case JERR_SOF_UNSUPPORTED:
        case JERR_NOT_COMPILED:
        case JERR_BAD_PRECISION:
        case JERR_CONVERSION_NOTIMPL:
            return ZIRCONV_UNSUPPORTED;
        default:
            // Other errors count as truncation once the source has run dry, because missing data
            // can itself provoke them.
            return dataEnded ? ZIRCONV_DATA_ENDS_EARLY : ZIRCONV_CORRUPT_DATA;
    }
}

}  // namespace zirconv
