// A BottomUpImage as a one-page TIFF.
#include <tiff.h>  // tag numbers and values only: the program does not link libtiff

#include <cstring>
#include <functional>
#include <vector>

#include "progress.h"
#include "tiff_io.h"
#include "tiff_messages.h"

namespace convert {

namespace {

// What the page's tags say, whichever image it comes from.
struct PageDescription {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    // Either 8 or 16; writePage divides it by 8 to get the bytes per sample.
    int bitsPerSample = 8;
    uint32_t maxSampleValue = 0;  // 0: the TIFF default, 2^bitsPerSample - 1
    const std::string *comment = nullptr;
};

// Fills `scanline` with image row `row`, as the TIFF stores it.
using ScanlineSource = std::function<void(uint32_t row, uint8_t *scanline)>;

// Sets all tags before the first row, because libtiff fixes the page layout once image data is
// written. The pixels come through `rowOf`, so 8-bit and 16-bit images share this code.
bool writePage(ZirConvLibrary &lib, struct tiff *tif, const std::string &path,
               const PageDescription &page, const ScanlineSource &rowOf, bool showProgress,
               std::string &error) {
    uint16_t photometric = page.components == 1   ? PHOTOMETRIC_MINISBLACK
                           : page.components == 3 ? PHOTOMETRIC_RGB
                                                  : PHOTOMETRIC_SEPARATED;
    // The chain stops at the first tag that is refused. Compression has to precede the predictor,
    // a tag libtiff knows only once the LZW codec is selected. Text is passed as an integer
    // because the setter takes no pointer.
    bool fieldsSet =
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample) == 1 &&
        lib.ZirConv_TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.components) == 1 &&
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
    if (fieldsSet && page.maxSampleValue != 0) {
        fieldsSet = lib.ZirConv_TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, page.maxSampleValue) == 1;
    }
    if (fieldsSet && page.comment && !page.comment->empty()) {
        fieldsSet =
            lib.ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION,
                                     reinterpret_cast<intptr_t>(page.comment->c_str())) == 1;
    }
    if (!fieldsSet) {
        error = tiffFailure("cannot describe the image in " + path);
        return false;
    }
    // Room for one packed row, reused for all of them, so `rowOf` must overwrite it completely. An
    // RGB row of 100 pixels at 16 bits takes 100 * 3 * 2 = 600 bytes.
    std::vector<uint8_t> scanline(size_t(page.width) * size_t(page.components) *
                                  size_t(page.bitsPerSample / 8));
    progressBegin("writing " + path, showProgress);
    for (uint32_t row = 0; row < page.height; ++row) {
        progressReport(static_cast<int32_t>(uint64_t(row) * 100 / page.height));
        rowOf(row, scanline.data());
        if (lib.ZirConv_TIFFWriteScanline(tif, scanline.data(), row, 0) != 1) {
            progressEnd(false);
            error = tiffFailure("cannot write row " + std::to_string(row) + " of " + path);
            return false;
        }
    }
    progressEnd(true);
    return true;
}

// Creates the file, writes the page and closes it: the close writes the
// directory, so it belongs to the write.
bool writeOnePageTiff(ZirConvLibrary &lib, const std::string &path, const PageDescription &page,
                      const ScanlineSource &rowOf, IoMode io, bool showProgress,
                      std::string &error) {
    // Drops any older message, so that tiffFailure cannot attach it to an error about this file.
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
    // A failure here does not return early: the handle, and the stream in stream mode, still have
    // to be closed below.
    bool ok = writePage(lib, tif, path, page, rowOf, showProgress, error);
    // Closing writes the directory, so it belongs to the write.
    ZirConvMessage message{};
    message.size = sizeof message;
    // The close stands to the left of `ok`, so it runs even after a failed write, while the first
    // error text is kept. The reason comes from `message`, so the stored handler text is
    // discarded.
    if (lib.ZirConv_TIFFCloseChecked(tif, &message) != ZIRCONV_OK && ok) {
        forgetTiffMessage();
        error = "cannot finish TIFF " + path + " (" + message.text + ")";
        ok = false;
    }
    // Comes after the TIFF handle is closed, since that close still writes through the stream.
    // Here too Close runs whatever `ok` says, and its failure counts only if nothing failed
    // earlier.
    if (io == IoMode::Stream && stream.Close() != 0 && ok) {
        error = "cannot write " + path;
        ok = false;
    }
    return ok;
}

}  // namespace

// Describes the image and supplies its rows, exchanging red and blue for colour and copying grey
// and CMYK unchanged. The lambda holds `image` by reference, which suffices because all rows are
// written before this function returns.
bool writeTiff(ZirConvLibrary &lib, const std::string &path, const BottomUpImage &image, IoMode io,
               bool showProgress, std::string &error) {
    PageDescription page;
    page.width = image.width;
    page.height = image.height;
    page.components = image.components;
    page.comment = image.hasComment ? &image.comment : nullptr;
    auto rowOf = [&image](uint32_t row, uint8_t *scanline) {
        const uint8_t *in = image.imageRow(row);
        if (image.components == 3) {
            // B,G,R in the buffer, R,G,B in the file.
            for (uint32_t x = 0; x < image.width; ++x) {
                scanline[3 * x] = in[3 * x + 2];
                scanline[3 * x + 1] = in[3 * x + 1];
                scanline[3 * x + 2] = in[3 * x];
            }
        } else {
            std::memcpy(scanline, in, image.stride());
        }
    };
    return writeOnePageTiff(lib, path, page, rowOf, io, showProgress, error);
}

bool writeTiff16(ZirConvLibrary &lib, const std::string &path, const FullPrecisionImage &image,
                 const std::string *comment, bool fullRange, IoMode io, bool showProgress,
                 std::string &error) {
    PageDescription page;
    page.width = image.width;
    page.height = image.height;
    page.components = image.components;
    page.bitsPerSample = 16;
    page.comment = comment;
    // The largest sample at this precision, 4095 for 12 bits. It is 0 when the precision is 16 or
    // out of range, which means that there is nothing to record or to scale.
    const uint32_t precisionMax =
        image.precision > 0 && image.precision < 16 ? (1u << image.precision) - 1 : 0;
    // Scaled samples fill all 16 bits, so recording the smaller maximum with them would make
    // readers stretch them a second time.
    if (!fullRange) page.maxSampleValue = precisionMax;
    // Samples in the machine's byte order, as libtiff expects them.
    auto rowOf = [&image, fullRange, precisionMax](uint32_t row, uint8_t *scanline) {
        const uint16_t *in = image.imageRow(row);
        if (!fullRange || precisionMax == 0) {
            std::memcpy(scanline, in, image.rowSamples() * sizeof(uint16_t));
            return;
        }
        for (size_t k = 0; k < image.rowSamples(); ++k) {
            // Every decoded sample is at most precisionMax; clamp all the same.
            const uint32_t v = in[k] < precisionMax ? in[k] : precisionMax;
            // Adding half the divisor rounds to nearest. For 12 bits, 4095 gives 65535, and 2048
            // gives (134215680 + 2047) / 4095 = 32776, where plain division would give 32775.
            const auto scaled =
                static_cast<uint16_t>((uint64_t(v) * 65535 + precisionMax / 2) / precisionMax);
            std::memcpy(scanline + 2 * k, &scaled, sizeof scaled);
        }
    };
    return writeOnePageTiff(lib, path, page, rowOf, io, showProgress, error);
}

}  // namespace convert
