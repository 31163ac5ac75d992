// TIFF over a host stream holding arbitrary bytes: open, walk every
// directory, read every scanline of each into a buffer of exactly one
// scanline, read common fields, close.
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/memory_stream.h"
#include "zirconv.h"

namespace {
constexpr int32_t kMaxScanline = 1 << 20;
constexpr uint32_t kMaxRows = 4096;
constexpr int kMaxDirectories = 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zirconv_test::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "fuzz", "r", static_cast<int32_t>(size));
    if (tif == nullptr) return 0;
    int directories = 0;
    do {
        uint32_t width = 0, height = 0;
        uint16_t bits = 0, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
        uint16_t compression = 0;
        ZirConv_TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        ZirConv_TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        ZirConv_TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        ZirConv_TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        ZirConv_TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
        ZirConv_TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        ZirConv_TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        ZirConv_TIFFGetField3(tif, TIFFTAG_COLORMAP, &red, &green, &blue);
        char *description = nullptr;
        ZirConv_TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description);

        int32_t lineSize = ZirConv_TIFFScanlineSize(tif);
        if (lineSize > 0 && lineSize <= kMaxScanline) {
            std::unique_ptr<uint8_t[]> line(new uint8_t[static_cast<size_t>(lineSize)]);
            uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
            uint32_t rows = height < kMaxRows ? height : kMaxRows;
            for (uint16_t s = 0; s < planes && s < 8; ++s) {
                for (uint32_t r = 0; r < rows; ++r) {
                    if (ZirConv_TIFFReadScanline(tif, line.get(), r, s) < 0) break;
                }
            }
        }
    } while (++directories < kMaxDirectories && ZirConv_TIFFReadDirectory(tif) == 1);
    ZirConv_TIFFClose(tif);
    if (stream.closeCalls != 0) __builtin_trap();  // the host's stream is never closed
    return 0;
}
