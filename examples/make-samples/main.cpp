// Writes the sample images bundled in examples/data, straight through libjpeg,
// libtiff and the project's test encoder of lossless JPEG, never through
// libzirconv, so that the samples check the library rather than echo it.
//
// Usage: zirconv-make-samples OUTPUT_DIR
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <tiffio.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "pictures.h"
#include "support/lossless_encoder.h"

namespace {

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first in the condition, so the file is closed even after a short write. Its
    // result matters too, since buffered bytes may fail to reach the disk only there.
    if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

void writeColourJpeg(const std::string &path, int width, int height) {
    std::vector<uint8_t> rgb = samples::landscape(width, height);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);  // a libjpeg error ends this tool, as it should
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    // Must be set before jpeg_set_defaults, which picks the file's colour space and other defaults
    // from it.
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    static const char comment[] = "libzirconv sample: a computed landscape";
    // Extra markers have to go between jpeg_start_compress and the first scanline. The size leaves
    // out the string's terminating zero.
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(comment),
                      sizeof comment - 1);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(cinfo.next_scanline) * width * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing writes the remaining data and the end marker through f, so f may be closed only
    // afterwards.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

// A lossless picture of one or three 8-bit planes' worth of values, each
// sample offset by `offset`, coded with predictor `psv`.
std::vector<uint8_t> encodeLossless(const std::vector<uint8_t> &values, int width, int height,
                                    int components, int precision, uint16_t offset, int psv) {
    zirconv_test::LosslessImage image =
        zirconv_test::LosslessImage::blank(width, height, precision, components);
    // The input holds the components of a pixel side by side, while the encoder's image keeps a
    // plane for each. In a picture 96 wide with three components, green at x 2, y 1 is values[(96
    // + 2) * 3 + 1] = values[295].
    for (int c = 0; c < components; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.components[c].at(x, y) = static_cast<uint16_t>(
                    offset + values[(static_cast<size_t>(y) * width + x) * components + c]);
    zirconv_test::EncodeOptions options;
    options.psv = psv;
    return zirconv_test::encodeLossless(image, options);
}

// 12-bit grey whose values sit in 1536..1791: the data needs 12 bits, and
// the 8-bit rendering of the library's import (the low 8 bits of each
// sample) shows the picture.
void writeLossless12(const std::string &path, int width, int height) {
    // The low byte of 0x600 is zero, so adding it leaves the grey value intact there: 200 becomes
    // 0x6C8, whose low byte 0xC8 is 200 again.
    writeBytes(path, encodeLossless(samples::rings(width, height), width, height, 1, 12, 0x600, 6));
}

// A 12-bit CT-like slice over the whole 12-bit range, predictor 1 as DICOM
// writers use: only a full-precision decode shows it right.
void writePhantom12(const std::string &path, int width, int height) {
    std::vector<uint16_t> values = samples::phantom(width, height);
    zirconv_test::LosslessImage image = zirconv_test::LosslessImage::blank(width, height, 12, 1);
    // phantom returns finished 12-bit values for the single plane, so they go in whole; the helper
    // above takes only 8-bit input and an offset.
    image.components[0].samples = values;
    zirconv_test::EncodeOptions options;
    options.psv = 1;
    writeBytes(path, zirconv_test::encodeLossless(image, options));
}

void writeLosslessColour(const std::string &path, int width, int height) {
    writeBytes(path, encodeLossless(samples::landscape(width, height), width, height, 3, 8, 0, 4));
}

// Expects libtiff's convention of 1 for success and 0 for failure. TIFFWriteScanline reports
// failure as -1, which would pass as true, so its callers compare the result with 1 first.
void check(int ok, const char *what) {
    if (!ok) throw std::runtime_error(std::string("libtiff failed: ") + what);
}

// Sets the tags that all three pages carry. TIFFWriteDirectory ends a page and begins an empty
// directory, so each page has to call this again and then set its own sample format. `page` counts
// from 0, while the descriptions count from 1.
void startPage(TIFF *tif, int width, int height, int page, int pages, const char *description) {
    check(TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width), "width");
    check(TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height), "length");
    check(TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG), "planar");
    check(TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE), "subfile type");
    check(TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, pages), "page number");
    check(TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description), "description");
    check(TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16), "rows per strip");
}

// Three pages of different kinds: 8-bit RGB (LZW), 16-bit grey (Deflate)
// and a 4-bit palette image (PackBits).
void writeMultiPageTiff(const std::string &path, int width, int height) {
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot create " + path);

    std::vector<uint8_t> rgb = samples::landscape(width, height);
    startPage(tif, width, height, 0, 3, "page 1: colour landscape");
    // The format tags have to be in place before the first scanline, because libtiff refuses to
    // change them once writing has begun.
    check(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8), "bits");
    check(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3), "samples");
    check(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB), "photometric");
    check(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW), "compression");
    for (int y = 0; y < height; ++y)
        check(TIFFWriteScanline(tif, &rgb[size_t(y) * width * 3], y, 0) == 1, "scanline");
    check(TIFFWriteDirectory(tif), "directory");

    std::vector<uint8_t> grey = samples::rings(width, height);
    startPage(tif, width, height, 1, 3, "page 2: 16-bit grey rings");
    check(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16), "bits");
    check(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1), "samples");
    check(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK), "photometric");
    check(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE), "compression");
    std::vector<uint16_t> row16(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        // The factor 257 spreads 0..255 over the full 16 bits by repeating the byte: 0x80 becomes
        // 0x8080 and 255 becomes 65535.
        for (int x = 0; x < width; ++x)
            row16[x] = static_cast<uint16_t>(grey[size_t(y) * width + x] * 257);
        check(TIFFWriteScanline(tif, row16.data(), y, 0) == 1, "scanline");
    }
    check(TIFFWriteDirectory(tif), "directory");

    startPage(tif, width, height, 2, 3, "page 3: 4-bit palette stripes");
    check(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 4), "bits");
    check(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1), "samples");
    check(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE), "photometric");
    check(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS), "compression");
    std::vector<uint16_t> red(16), green(16), blue(16);
    for (int i = 0; i < 16; ++i) {  // a rainbow
        // h stays below 6 (5.625 at i = 15), so sector is a valid row of rgbf. Entry 4 gives h
        // 1.5, sector 1 and f 0.5: red 32767, green 65535, blue 0.
        double h = i / 16.0 * 6.0;
        int sector = static_cast<int>(h);
        double f = h - sector;
        double rgbf[6][3] = {{1, f, 0},     {1 - f, 1, 0}, {0, 1, f},
                             {0, 1 - f, 1}, {f, 0, 1},     {1, 0, 1 - f}};
        red[i] = static_cast<uint16_t>(rgbf[sector][0] * 65535);
        green[i] = static_cast<uint16_t>(rgbf[sector][1] * 65535);
        blue[i] = static_cast<uint16_t>(rgbf[sector][2] * 65535);
    }
    // libtiff takes the number of entries from the bits per sample, 2^4 = 16 here, so that tag
    // must be set first and each array must hold 16 values.
    check(TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data()), "colour map");
    // Two pixels share a byte; rounding up gives an odd last pixel its own.
    std::vector<uint8_t> packed(static_cast<size_t>((width + 1) / 2));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int index = ((x + y) / 8) % 16;
            uint8_t &byte = packed[x / 2];
            // The even pixel goes into the high half and clears what the previous row left in the
            // low half; the odd one then keeps the high half and fills the low. At x 8 and 9 in
            // row 0, index 1 gives 0x10, then 0x11.
            byte = static_cast<uint8_t>(x % 2 == 0 ? index << 4 : (byte & 0xF0) | index);
        }
        check(TIFFWriteScanline(tif, packed.data(), y, 0) == 1, "scanline");
    }
    check(TIFFWriteDirectory(tif), "directory");
    TIFFClose(tif);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // The first exception ends the run with status 1; files already written stay and later ones
    // are not attempted. The directory must exist, as nothing here creates it.
    try {
        writeColourJpeg(dir + "/landscape.jpg", 192, 128);
        writeLossless12(dir + "/rings-12bit-lossless.jpg", 128, 96);
        writeLosslessColour(dir + "/landscape-lossless.jpg", 96, 64);
        writePhantom12(dir + "/phantom-12bit-lossless.jpg", 256, 256);
        writeMultiPageTiff(dir + "/pages.tif", 128, 96);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    std::printf(
        "wrote landscape.jpg, rings-12bit-lossless.jpg, landscape-lossless.jpg, "
        "phantom-12bit-lossless.jpg, pages.tif in %s\n",
        dir.c_str());
    return 0;
}
