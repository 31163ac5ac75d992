// TIFF over a host stream holding arbitrary bytes: open, walk every
// directory, read every scanline of each into a buffer of exactly one
// scanline, read common fields, close. Each input is read twice: once from a
// stream that delivers whatever is asked, once from one that delivers only a
// few bytes per call (their number taken from the input's size). Both must
// give the same results.
#include <tiffio.h>

#include <algorithm>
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

// Delivers at most `limit` bytes per read, as the stream contract allows.
class ShortReadStream : public zirconv_test::MemoryStream {
public:
    ShortReadStream(std::vector<uint8_t> bytes, uint32_t limit)
        : MemoryStream(std::move(bytes)), limit_(limit) {}
    int32_t Read(void *buffer, uint32_t count) override {
        return MemoryStream::Read(buffer, std::min(count, limit_));
    }

private:
    uint32_t limit_;
};

// What the walk saw: every call's result and a hash of every row read.
std::vector<uint64_t> walk(zirconv_test::MemoryStream &stream, size_t size) {
    std::vector<uint64_t> seen;
    TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "fuzz", "r", static_cast<int32_t>(size));
    seen.push_back(tif != nullptr);
    if (tif == nullptr) return seen;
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
        seen.insert(seen.end(), {width, height, bits, samples, planar, photometric, compression});

        int32_t lineSize = ZirConv_TIFFScanlineSize(tif);
        seen.push_back(static_cast<uint32_t>(lineSize));
        if (lineSize > 0 && lineSize <= kMaxScanline) {
            std::unique_ptr<uint8_t[]> line(new uint8_t[static_cast<size_t>(lineSize)]);
            uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
            uint32_t rows = height < kMaxRows ? height : kMaxRows;
            for (uint16_t s = 0; s < planes && s < 8; ++s) {
                for (uint32_t r = 0; r < rows; ++r) {
                    int32_t result = ZirConv_TIFFReadScanline(tif, line.get(), r, s);
                    seen.push_back(static_cast<uint32_t>(result));
                    if (result < 0) break;
                    uint64_t hash = 1469598103934665603u;
                    for (int32_t i = 0; i < lineSize; ++i) hash = (hash ^ line[i]) * 1099511628211u;
                    seen.push_back(hash);
                }
            }
        }
    } while (++directories < kMaxDirectories && ZirConv_TIFFReadDirectory(tif) == 1);
    ZirConv_TIFFClose(tif);
    if (stream.closeCalls != 0) __builtin_trap();  // the host's stream is never closed
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    zirconv_test::MemoryStream whole(bytes);
    ShortReadStream trickle(bytes, 1 + static_cast<uint32_t>(size % 61));
    if (walk(whole, size) != walk(trickle, size)) __builtin_trap();
    return 0;
}
