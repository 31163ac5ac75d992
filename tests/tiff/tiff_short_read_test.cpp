// A host stream may deliver fewer bytes than asked: the TIFF is read the same
// whatever the stream delivers per call.
#include <gtest/gtest.h>

#include <algorithm>

#include "tiff/tiff_test_support.h"

namespace zirconv_test {
namespace {

// Delivers at most `limit` bytes per call.
class TricklingStream : public MemoryStream {
public:
    TricklingStream(std::vector<uint8_t> bytes, uint32_t limit)
        : MemoryStream(std::move(bytes)), limit_(limit) {}
    int32_t Read(void *buffer, uint32_t count) override {
        return MemoryStream::Read(buffer, std::min(count, limit_));
    }

private:
    uint32_t limit_;
};

TEST(TiffShortReads, EveryRowOfALargeStripArrives) {
    // One strip of 5 rows * 5100 RGB pixels: 76500 bytes.
    const TestImage image{PixelLayout::Rgb8, COMPRESSION_NONE, 5100, 5, 9};
    const std::vector<uint8_t> bytes = tiffBytesFromLibtiff({image});
    for (uint32_t limit : {1u, 7u, 4096u, 65536u}) {
        TricklingStream stream(bytes, limit);
        TIFF *tif =
            ZirConv_TIFF_StreamOpen(&stream, "trickle", "r", static_cast<int32_t>(bytes.size()));
        ASSERT_NE(tif, nullptr) << "limit " << limit;
        std::vector<uint8_t> line(scanlineBytes(image));
        for (uint32_t row = 0; row < image.height; ++row) {
            ASSERT_EQ(ZirConv_TIFFReadScanline(tif, line.data(), row, 0), 1)
                << "limit " << limit << ", row " << row;
            EXPECT_EQ(line, expectedScanline(image, row));
        }
        ZirConv_TIFFClose(tif);
    }
}

// A stream that fails part-way through a strip fails the read, and nothing
// is taken from after the failure.
TEST(TiffShortReads, StreamFailingInsideAStripFailsTheRow) {
    const TestImage image{PixelLayout::Gray8, COMPRESSION_NONE, 4000, 5, 2};
    const std::vector<uint8_t> bytes = tiffBytesFromLibtiff({image});
    class FailingStream : public TricklingStream {
    public:
        using TricklingStream::TricklingStream;
        int32_t Read(void *buffer, uint32_t count) override {
            if (armed && pos >= 5000) return -1;
            return TricklingStream::Read(buffer, count);
        }
        bool armed = false;
    } stream(bytes, 1000);
    TIFF *tif =
        ZirConv_TIFF_StreamOpen(&stream, "failing", "r", static_cast<int32_t>(bytes.size()));
    ASSERT_NE(tif, nullptr);
    stream.armed = true;  // the strip starts after the 8-byte header
    std::vector<uint8_t> line(4000);
    EXPECT_EQ(ZirConv_TIFFReadScanline(tif, line.data(), 0, 0), -1);
    ZirConv_TIFFClose(tif);
}

}  // namespace
}  // namespace zirconv_test
