// One page of a TIFF into a BottomUpImage, 8 bits per sample.
#include <tiff.h>  // tag numbers and values only: the program does not link libtiff

#include <cstring>
#include <new>
#include <vector>

#include "progress.h"
#include "tiff_io.h"
#include "tiff_messages.h"

namespace convert {

namespace {

// The layout of a TIFF page as far as this program handles it.
struct PageLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    // One sample of one bit is what TIFF assumes when a page leaves these two tags out.
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG;
    // Red, green and blue tables, filled in for palette pages only. The memory belongs to the TIFF
    // library, so they are used only while the handle is open.
    uint16_t *colormap[3] = {nullptr, nullptr, nullptr};
    // Where the stored rows and columns start (the Orientation tag).
    bool rowsFromBottom = false;
    bool columnsFromRight = false;
};

// Reads into a copy, so `value` keeps its default unless the library reports the tag as found. T
// must be the type the library stores for that tag, since it writes through the bare pointer.
template <typename T>
void getOptional(ZirConvLibrary &lib, struct tiff *tif, uint32_t tag, T &value) {
    T read = value;
    if (lib.ZirConv_TIFFGetField(tif, tag, &read) == 1) value = read;
}

// Gathers the tags that decide how a row is decoded and refuses every layout that convertRow and
// copySamples do not handle. Those two make no checks of their own, so a layout newly accepted
// here needs matching code there.
bool readLayout(ZirConvLibrary &lib, struct tiff *tif, PageLayout &layout, std::string &error) {
    if (lib.ZirConv_TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width) != 1 ||
        lib.ZirConv_TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height) != 1) {
        error = "the TIFF page has no image size";
        return false;
    }
    getOptional(lib, tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    getOptional(lib, tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    getOptional(lib, tif, TIFFTAG_PLANARCONFIG, layout.planar);
    // A guess from the sample count, which stands only when the page has no photometric tag. It
    // must come after the sample count is read and before the tag is looked up.
    layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    getOptional(lib, tif, TIFFTAG_PHOTOMETRIC, layout.photometric);

    uint32_t tileWidth = 0;
    if (lib.ZirConv_TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) == 1) {
        error = "tiled TIFF pages cannot be read by scanline";
        return false;
    }
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    getOptional(lib, tif, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID) {
        error = "TIFF pages of sample format " + std::to_string(sampleFormat) +
                " are not supported (only unsigned integer samples)";
        return false;
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    getOptional(lib, tif, TIFFTAG_ORIENTATION, orientation);
    // The four accepted orientations differ only in mirrored rows, mirrored columns or both, which
    // the row loop handles by changing indexes. The others would also exchange width and height.
    switch (orientation) {
        case ORIENTATION_TOPLEFT:
            break;
        case ORIENTATION_TOPRIGHT:
            layout.columnsFromRight = true;
            break;
        case ORIENTATION_BOTRIGHT:
            layout.rowsFromBottom = true;
            layout.columnsFromRight = true;
            break;
        case ORIENTATION_BOTLEFT:
            layout.rowsFromBottom = true;
            break;
        default:
            error = "TIFF pages of orientation " + std::to_string(orientation) +
                    " (rows and columns swapped) are not supported";
            return false;
    }
    // With a single sample per pixel, separate planes and interleaved samples are the same layout,
    // so only pages with more samples are refused.
    if (layout.planar != PLANARCONFIG_CONTIG && layout.samples > 1) {
        error = "TIFF pages with separate colour planes are not supported";
        return false;
    }
    if (layout.photometric == PHOTOMETRIC_YCBCR) {
        // JPEG-compressed pages can be handed over as RGB by the TIFF
        // library's JPEG codec; other YCbCr pages are not supported.
        uint16_t compression = COMPRESSION_NONE;
        getOptional(lib, tif, TIFFTAG_COMPRESSION, compression);
        if (compression != COMPRESSION_JPEG ||
            lib.ZirConv_TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) {
            error = "YCbCr TIFF pages are supported only with JPEG compression";
            return false;
        }
        // From here on the page counts as RGB and must still pass the RGB check below. The colour
        // mode has to be set before readPage asks for the scanline size, because that size depends
        // on it.
        layout.photometric = PHOTOMETRIC_RGB;
    }
    switch (layout.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            // The sample count is not checked for grey: convertRow takes the first sample of each
            // pixel and steps over the rest.
            if (layout.bits == 1 || layout.bits == 2 || layout.bits == 4 || layout.bits == 8 ||
                layout.bits == 16)
                return true;
            break;
        case PHOTOMETRIC_PALETTE:
            // Leaving the switch with `break` leads to the general "unsupported" error at the end.
            // With at most 8 bits, an index stays within the 2^bits entries of each colour table.
            if (layout.samples != 1 ||
                (layout.bits != 1 && layout.bits != 2 && layout.bits != 4 && layout.bits != 8))
                break;
            if (lib.ZirConv_TIFFGetField3(tif, TIFFTAG_COLORMAP, &layout.colormap[0],
                                          &layout.colormap[1], &layout.colormap[2]) != 1) {
                error = "the palette TIFF page has no colour map";
                return false;
            }
            return true;
        case PHOTOMETRIC_RGB:
            // Samples beyond the third, such as alpha, are accepted here and dropped by
            // convertRow.
            if (layout.samples >= 3 && (layout.bits == 8 || layout.bits == 16)) return true;
            break;
        case PHOTOMETRIC_SEPARATED:
            if (layout.samples == 4 && layout.bits == 8) return true;
            break;
        default:
            break;
    }
    error = "unsupported TIFF page (photometric " + std::to_string(layout.photometric) + ", " +
            std::to_string(layout.samples) + " samples of " + std::to_string(layout.bits) +
            " bits)";
    return false;
}

// Sample `index` of a row packed at `bits` per sample, most significant first.
uint32_t sampleAt(const uint8_t *row, uint64_t index, int bits) {
    if (bits == 8) return row[index];
    if (bits == 16) {
        uint16_t v;
        std::memcpy(&v, row + index * 2, 2);  // the TIFF library hands over native order
        return v;
    }
    // Example with 2 bits and index 5: the sample starts at bit 10, so it lies in byte 1 with a
    // shift of 8 - 2 - 2 = 4, and the mask is 3.
    uint64_t bit = index * static_cast<uint64_t>(bits);
    int shift = 8 - bits - static_cast<int>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

// Maps a sample to 0..255. Short samples are stretched so that the largest becomes 255: with 4
// bits, 7 gives 7 * 255 / 15 = 119 and 15 gives 255. For 16 bits the high byte is kept, so 0x1234
// gives 0x12.
uint8_t toByte(uint32_t value, int bits) {
    if (bits == 8) return static_cast<uint8_t>(value);
    if (bits == 16) return static_cast<uint8_t>(value >> 8);
    return static_cast<uint8_t>(value * 255 / ((1u << bits) - 1));
}

// Turns one stored row into one row of the 8-bit image, with 1, 3 or 4 bytes per pixel as
// componentsFor says; the two switches must agree, or `out` is overrun.
void convertRow(const PageLayout &layout, const uint8_t *in, uint8_t *out) {
    const int bits = layout.bits;
    for (uint32_t x = 0; x < layout.width; ++x) {
        // For a mirrored page 100 pixels wide, output pixel 0 comes from stored pixel 99. Whole
        // pixels change places; the samples within one keep their order.
        uint32_t stored = layout.columnsFromRight ? layout.width - 1 - x : x;
        uint64_t first = uint64_t(stored) * layout.samples;
        switch (layout.photometric) {
            case PHOTOMETRIC_MINISBLACK:
                out[x] = toByte(sampleAt(in, first, bits), bits);
                break;
            case PHOTOMETRIC_MINISWHITE:
                // Zero means white in these pages, so the scaled value is inverted: a stored 0
                // becomes 255.
                out[x] = static_cast<uint8_t>(255 - toByte(sampleAt(in, first, bits), bits));
                break;
            case PHOTOMETRIC_PALETTE: {
                uint32_t index = sampleAt(in, first, bits);
                // Colour map entries have 16 bits, of which the high byte is kept. Red (c = 0)
                // goes to offset 2 and blue to offset 0, giving B,G,R.
                for (int c = 0; c < 3; ++c)
                    out[3 * x + 2 - c] = static_cast<uint8_t>(layout.colormap[c][index] >> 8);
                break;
            }
            case PHOTOMETRIC_RGB:
                for (int c = 0; c < 3; ++c)
                    out[3 * x + 2 - c] = toByte(sampleAt(in, first + c, bits), bits);
                break;
            default:  // CMYK
                // readLayout accepts CMYK only with 8 bits and 4 samples, so the bytes are copied
                // without scaling.
                for (int c = 0; c < 4; ++c) out[4 * x + c] = in[first + c];
                break;
        }
    }
}

// The default covers both RGB and palette pages, since a palette index is expanded to a full
// colour. Other photometric values were already refused by readLayout.
int componentsFor(const PageLayout &layout) {
    switch (layout.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            return 1;
        case PHOTOMETRIC_SEPARATED:
            return 4;
        default:
            return 3;
    }
}

// 16-bit grey or RGB: the samples as stored, for an output that keeps them.
bool holdsSixteenBitSamples(const PageLayout &layout) {
    return layout.bits == 16 &&
           ((layout.photometric == PHOTOMETRIC_MINISBLACK && layout.samples == 1) ||
            (layout.photometric == PHOTOMETRIC_RGB && layout.samples == 3));
}

// Sizes `full` for the page. The limit of 2^29 samples is 1 GiB of 16-bit values, and a page with
// no samples is refused as well. The precision of 16 is provisional until recordedPrecision has
// seen the rows.
bool allocateFull(const PageLayout &layout, FullPrecisionImage &full, std::string &error) {
    const uint64_t samples = uint64_t(layout.width) * layout.height * layout.samples;
    if (samples == 0 || samples > (uint64_t(1) << 29)) {
        error = "TIFF page too large for this program";
        return false;
    }
    try {
        full.samples.assign(static_cast<size_t>(samples), 0);
    } catch (const std::bad_alloc &) {
        error = "not enough memory for the TIFF page";
        return false;
    }
    full.width = layout.width;
    full.height = layout.height;
    full.components = layout.samples;
    full.precision = 16;
    return true;
}

// Moves each pixel's samples as one block, so a mirrored row keeps R,G,B order inside the pixel.
// Working with memcpy, it needs no 16-bit alignment of the byte buffer.
void copySamples(const PageLayout &layout, const uint8_t *in, uint16_t *out) {
    for (uint32_t x = 0; x < layout.width; ++x) {
        uint32_t stored = layout.columnsFromRight ? layout.width - 1 - x : x;
        std::memcpy(out + size_t(x) * layout.samples, in + size_t(stored) * layout.samples * 2,
                    size_t(layout.samples) * 2);
    }
}

// The precision a 16-bit page's maximum sample value records (2^P - 1, as
// writeTiff16 writes it), so that a 12-bit image keeps its 12 bits through
// a TIFF; 16 when there is none, it is no such value, or a sample exceeds it.
int recordedPrecision(ZirConvLibrary &lib, struct tiff *tif, const FullPrecisionImage &full) {
    uint16_t maxSample = 0;
    if (lib.ZirConv_TIFFGetField(tif, TIFFTAG_MAXSAMPLEVALUE, &maxSample) != 1) return 16;
    // A maximum of 4095 stops the loop at 12, being 2^12 - 1. A value such as 4000 matches
    // nothing, so the loop ends at 16.
    int precision = 2;
    while (precision < 16 && maxSample != (1u << precision) - 1) ++precision;
    for (uint16_t sample : full.samples) {
        if (sample > maxSample) return 16;
    }
    return precision;
}

// Decodes the page the handle currently stands on. The pixels go either to `full` or to `image`,
// and only that one is allocated; the choice is made once, before the row loop, and must stay the
// same through it.
bool readPage(ZirConvLibrary &lib, struct tiff *tif, const std::string &path, bool showProgress,
              BottomUpImage &image, FullPrecisionImage *full, std::string &error) {
    PageLayout layout;
    if (!readLayout(lib, tif, layout, error)) {
        error = path + ": " + error;
        return false;
    }
    const bool keepSamples = full != nullptr && holdsSixteenBitSamples(layout);
    if (keepSamples ? !allocateFull(layout, *full, error)
                    : !image.allocate(layout.width, layout.height, componentsFor(layout), error)) {
        return false;
    }
    int32_t scanlineSize = lib.ZirConv_TIFFScanlineSize(tif);
    // Bytes in a packed row, rounded up: 10 bilevel pixels need (10 + 7) / 8 = 2. A shorter
    // scanline is refused because the row converters would read past its end.
    uint64_t needed = (uint64_t(layout.width) * layout.samples * layout.bits + 7) / 8;
    if (scanlineSize <= 0 || static_cast<uint64_t>(scanlineSize) < needed) {
        error = tiffFailure(path + ": the TIFF page has an unusable scanline size");
        return false;
    }
    std::vector<uint8_t> scanline(static_cast<size_t>(scanlineSize));

    char *description = nullptr;
    // The text is copied at once, as the library owns the pointer. It goes into `image` even when
    // the samples go into `full`, so callers find the comment in one place.
    if (lib.ZirConv_TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) == 1 && description) {
        image.comment = description;
        image.hasComment = true;
    }

    progressBegin("reading " + path, showProgress);
    for (uint32_t row = 0; row < layout.height; ++row) {
        // The product is taken in 64 bits, since row * 100 would wrap in 32 bits on very tall
        // pages. It stays below 100 here; progressEnd shows the last step.
        progressReport(static_cast<int32_t>(uint64_t(row) * 100 / layout.height));
        if (lib.ZirConv_TIFFReadScanline(tif, scanline.data(), row, 0) != 1) {
            progressEnd(false);
            error = tiffFailure("cannot read row " + std::to_string(row) + " of " + path);
            return false;
        }
        // Rows are read in stored order, which compressed strips favour, and only the destination
        // is turned round: stored row 0 of a 100-row page goes to image row 99.
        uint32_t imageRow = layout.rowsFromBottom ? layout.height - 1 - row : row;
        if (keepSamples) {
            copySamples(layout, scanline.data(),
                        full->samples.data() + imageRow * full->rowSamples());
        } else {
            convertRow(layout, scanline.data(), image.imageRow(imageRow));
        }
    }
    progressEnd(true);
    // Has to wait for the last row, because it compares every sample with the recorded maximum.
    if (keepSamples) full->precision = recordedPrecision(lib, tif, *full);
    return true;
}

// A freshly opened handle stands on page 1, so page N takes N - 1 steps. A step that fails at `p`
// means the file has p pages: asking for page 3 of a two-page file reports "has 2 pages, not 3".
bool selectPage(ZirConvLibrary &lib, struct tiff *tif, const std::string &path, int page,
                std::string &error) {
    for (int p = 1; p < page; ++p) {
        if (lib.ZirConv_TIFFReadDirectory(tif) != 1) {
            error = tiffFailure(path + " has " + std::to_string(p) + " page" + (p == 1 ? "" : "s") +
                                ", not " + std::to_string(page));
            return false;
        }
    }
    return true;
}

}  // namespace

bool readTiffPage(ZirConvLibrary &lib, const std::string &path, const MappedFile &file, int page,
                  IoMode io, bool showProgress, BottomUpImage &image, FullPrecisionImage *full,
                  std::string &error) {
    // The stream must outlive the handle: the TIFF library reads through it
    // until the handle is closed.
    MappedFileStream stream(file);
    // The cast of the size cannot overflow, as MappedFile::open refuses files above INT32_MAX
    // bytes.
    struct tiff *tif = io == IoMode::Stream
                           ? lib.ZirConv_TIFF_StreamOpen(&stream, path.c_str(), "r",
                                                         static_cast<int32_t>(file.size()))
                           : lib.ZirConv_TIFFOpen(path.c_str(), "r");
    if (!tif) {
        error = tiffFailure("cannot open TIFF " + path);
        return false;
    }
    // Declared after `stream` and so destroyed before it, which closes the handle while the stream
    // still exists.
    TiffCloser closer{lib, tif};
    return selectPage(lib, tif, path, page, error) &&
           readPage(lib, tif, path, showProgress, image, full, error);
}

}  // namespace convert
