// A BottomUpImage as a one-page TIFF.
#include <tiff.h> // tag numbers and values only: the program does not link libtiff

#include <cstring>
#include <vector>

#include "progress.h"
#include "tiff_io.h"
#include "tiff_messages.h"

namespace convert {

namespace {

bool writePage(ZirConvLibrary &lib, struct tiff *tif, const std::string &path,
               const BottomUpImage &image, bool showProgress, std::string &error) {
    uint16_t photometric = image.components == 1   ? PHOTOMETRIC_MINISBLACK
                           : image.components == 3 ? PHOTOMETRIC_RGB
                                                   : PHOTOMETRIC_SEPARATED;
    bool fieldsSet =
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, image.components) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1 &&
        lib.ZirConv_TIFFSetField_Double(tif, TIFFTAG_XRESOLUTION, 72.0) == 1 &&
        lib.ZirConv_TIFFSetField_Double(tif, TIFFTAG_YRESOLUTION, 72.0) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_SOFTWARE,
                                 reinterpret_cast<intptr_t>("zirconv-convert")) == 1;
    if (fieldsSet && image.hasComment && !image.comment.empty()) {
        fieldsSet = lib.ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION,
                                             reinterpret_cast<intptr_t>(image.comment.c_str())) == 1;
    }
    if (!fieldsSet) {
        error = tiffFailure("cannot describe the image in " + path);
        return false;
    }
    std::vector<uint8_t> scanline(image.stride());
    progressBegin("writing " + path, showProgress);
    for (uint32_t row = 0; row < image.height; ++row) {
        progressReport(static_cast<int32_t>(uint64_t(row) * 100 / image.height));
        const uint8_t *in = image.imageRow(row);
        if (image.components == 3) {
            for (uint32_t x = 0; x < image.width; ++x) {
                scanline[3 * x] = in[3 * x + 2];
                scanline[3 * x + 1] = in[3 * x + 1];
                scanline[3 * x + 2] = in[3 * x];
            }
        } else {
            std::memcpy(scanline.data(), in, scanline.size());
        }
        if (lib.ZirConv_TIFFWriteScanline(tif, scanline.data(), row, 0) != 1) {
            progressEnd(false);
            error = tiffFailure("cannot write row " + std::to_string(row) + " of " + path);
            return false;
        }
    }
    progressEnd(true);
    return true;
}

} // namespace

bool writeTiff(ZirConvLibrary &lib, const std::string &path, const BottomUpImage &image, IoMode io,
               bool showProgress, std::string &error) {
    forgetTiffMessage();
    StdioFileStream stream;
    struct tiff *tif = nullptr;
    if (io == IoMode::Stream) {
        if (!stream.create(path, error)) return false;
        tif = lib.ZirConv_TIFF_StreamOpen(&stream, path.c_str(), "w", 0);
    } else {
        tif = lib.ZirConv_TIFFOpen(path.c_str(), "w");
    }
    if (!tif) {
        error = tiffFailure("cannot create TIFF " + path);
        return false;
    }
    bool ok = writePage(lib, tif, path, image, showProgress, error);
    // Closing writes the directory, so it belongs to the write.
    ZirConvMessage message{};
    message.size = sizeof message;
    if (lib.ZirConv_TIFFCloseChecked(tif, &message) != ZIRCONV_OK && ok) {
        forgetTiffMessage();
        error = "cannot finish TIFF " + path + " (" + message.text + ")";
        ok = false;
    }
    if (io == IoMode::Stream && stream.Close() != 0 && ok) {
        error = "cannot write " + path;
        ok = false;
    }
    return ok;
}

} // namespace convert
