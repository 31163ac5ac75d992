// TIFF data that lies about where its strips are or how large it is, read
// through a host stream: every call must fail or succeed cleanly, and no read
// may land outside the caller's scanline buffer.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_stream.h"
#include "zirconv.h"

namespace {

// A little-endian TIFF of one 8-bit grey strip, with every number in its
// directory chosen by the test.
struct StripTiff {
    // Defaults describe a sound 4x4 image in one strip; each case below changes a few of them and
    // keeps the rest valid.
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t rowsPerStrip = 4;
    uint32_t stripOffset = 0;     // 0: right after the directory
    uint32_t stripByteCount = 0;  // 0: width * height
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
        auto put16 = [&](uint32_t v) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto put32 = [&](uint32_t v) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        };
        const uint16_t entries = 9;
        // The 8-byte header, the 2-byte entry count, nine 12-byte entries and the 4-byte link to
        // the next directory: 8 + 2 + 108 + 4 = 122. With the 16 pixels after it the data is 138
        // bytes long.
        const uint32_t dataAt = 8 + 2 + entries * 12 + 4;
        auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
            put16(tag);
            put16(type);
            put32(1);
            // A SHORT sits in the first two bytes of the 4-byte value field, so in little-endian
            // data the padding follows it.
            if (type == TIFF_SHORT) {
                put16(value);
                put16(0);
            } else {
                put32(value);
            }
        };
        put16(entries);
        // TIFF wants the entries in ascending tag order, and their number must match `entries`, on
        // which `dataAt` also depends.
        entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, width);
        entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, height);
        entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 8);
        entry(TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_NONE);
        entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISBLACK);
        entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, stripOffset ? stripOffset : dataAt);
        entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1);
        entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, rowsPerStrip);
        // The fallback stays 16 even when a test enlarges the width or height.
        entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, stripByteCount ? stripByteCount : 16);
        put32(0);
        for (int i = 0; i < 16; ++i) out.push_back(static_cast<uint8_t>(0x10 + i));
        return out;
    }
};

struct HostileTiff {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t sizeGiven;      // what the open is told the data's size is
    // False demands no failure: the open may return null and the result of the first read goes
    // unchecked.
    bool firstRowReadable;  // the first scanline must come back intact
};

std::vector<HostileTiff> hostileTiffs() {
    std::vector<HostileTiff> cases;
    StripTiff plain;
    cases.push_back({"well-formed", plain.bytes(), 0, true});
    cases.push_back({"well-formed, size 2^31-1", plain.bytes(), INT32_MAX, true});

    StripTiff pastEnd;
    pastEnd.stripOffset = 100000;
    cases.push_back({"strip offset past the stream", pastEnd.bytes(), 0, false});
    // Adding the 16-byte strip length gives exactly 2^32, which wraps to 0 in 32-bit arithmetic.
    pastEnd.stripOffset = 0xFFFFFFF0u;
    cases.push_back({"strip offset near 2^32", pastEnd.bytes(), 0, false});

    StripTiff longCount;
    longCount.stripByteCount = 0x7FFFFFFF;
    cases.push_back({"strip byte count 2^31-1", longCount.bytes(), 0, false});
    cases.push_back({"strip byte count 2^31-1, size 2^31-1", longCount.bytes(), INT32_MAX, false});

    StripTiff wide;
    wide.width = 0x7FFFFFFF;
    wide.height = 1;
    wide.rowsPerStrip = 1;
    cases.push_back({"width 2^31-1", wide.bytes(), 0, false});

    StripTiff tall;
    // Rows stay 4 bytes wide, so the buffer is small and the test goes on to ask for row
    // 2147483646.
    tall.height = 0x7FFFFFFF;
    tall.rowsPerStrip = 0x7FFFFFFF;
    cases.push_back({"height 2^31-1 in one strip", tall.bytes(), 0, false});
    tall.rowsPerStrip = 1;
    cases.push_back({"height 2^31-1 in one-row strips", tall.bytes(), 0, false});
    return cases;
}

TEST(TiffHostileInput, LyingDirectoriesFailCleanly) {
    // Caps what the test allocates on the word of a directory; a row of 2^31-1 bytes goes unread.
    constexpr int32_t kLargestBufferTried = 1 << 20;
    for (const HostileTiff &c : hostileTiffs()) {
        SCOPED_TRACE(c.name);
        zirconv_test::MemoryStream stream(c.bytes);
        int32_t size = c.sizeGiven ? c.sizeGiven : static_cast<int32_t>(c.bytes.size());
        TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "hostile", "r", size);
        if (tif == nullptr) {
            EXPECT_FALSE(c.firstRowReadable) << "a readable file failed to open";
            continue;
        }
        uint32_t height = 0;
        ZirConv_TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        int32_t lineSize = ZirConv_TIFFScanlineSize(tif);
        if (lineSize > 0 && lineSize <= kLargestBufferTried) {
            // Exactly the reported size, so a longer write leaves the allocation, where a memory
            // checker can see it.
            std::unique_ptr<uint8_t[]> line(new uint8_t[static_cast<size_t>(lineSize)]);
            int32_t first = ZirConv_TIFFReadScanline(tif, line.get(), 0, 0);
            if (c.firstRowReadable) {
                ASSERT_EQ(first, 1);
                EXPECT_EQ(line[0], 0x10);
                // For the 4-byte row this is 0x10 + 4 - 1 = 0x13.
                EXPECT_EQ(line[static_cast<size_t>(lineSize) - 1], 0x10 + lineSize - 1);
            }
            // Also keeps `height - 1` from wrapping when the height is 0.
            if (height > 1) {
                int32_t last = ZirConv_TIFFReadScanline(tif, line.get(), height - 1, 0);
                EXPECT_TRUE(last == 1 || last == -1);
            }
            // Rows count from 0, so `height` is the first one outside the image.
            EXPECT_EQ(ZirConv_TIFFReadScanline(tif, line.get(), height, 0), -1);
        }
        // The link after the directory is 0, so there is no second page to move to.
        EXPECT_EQ(ZirConv_TIFFReadDirectory(tif), 0);
        ZirConv_TIFFClose(tif);
        // The stream remains the caller's; closing the handle must not close it.
        EXPECT_EQ(stream.closeCalls, 0);
    }
}

}  // namespace
