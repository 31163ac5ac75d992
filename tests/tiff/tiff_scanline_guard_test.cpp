// The scanline calls refuse (-1) without calling libtiff where the scanline
// size cannot be reported, and for a null buffer.
#include <gtest/gtest.h>

#include <vector>

#include "tiff/tiff_test_support.h"

namespace zirconv_test {
namespace {

// 0x90000000 is 2415919104, which a 32-bit tag can hold but the int32_t result of
// ZirConv_TIFFScanlineSize cannot.
constexpr uint32_t kWideWidth = 0x90000000u;  // 8-bit grey: a scanline over 2^31 - 1 bytes

// A one-row grey TIFF that wide, its single strip 64 KiB of PackBits runs
// that would decode to 8 MiB: enough to run far past a small buffer.
std::vector<uint8_t> wideTiff() {
    // Written with libtiff directly, since the calls under test refuse a row this wide.
    TempFile file("wide.tif");
    TIFF *tif = TIFFOpen(file.path().c_str(), "w");
    // ASSERT_NE needs a function returning void, so the failure is recorded here and the null
    // handle is handled by the early return.
    EXPECT_NE(tif, nullptr);
    if (tif == nullptr) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWideWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<uint8_t> runs;
    // In PackBits a count byte of 0x81 (129) repeats the next byte 257 - 129 = 128 times. The
    // 32768 pairs take 65536 bytes.
    for (int i = 0; i < 32768; ++i) runs.insert(runs.end(), {0x81, 0x5A});  // 128 x 0x5A
    // The raw write skips the encoder, so the strip can hold far less data than the width calls
    // for.
    EXPECT_EQ(TIFFWriteRawStrip(tif, 0, runs.data(), static_cast<tmsize_t>(runs.size())),
              static_cast<tmsize_t>(runs.size()));
    TIFFClose(tif);
    return readFile(file.path());
}

TEST(TiffScanlineGuard, WideScanlineIsNotReadThroughAnyOpen) {
    const std::vector<uint8_t> bytes = wideTiff();
    // The strip's 65536 bytes plus the header and directory stay below this, which confirms that
    // the file is small although the row it declares is huge.
    ASSERT_LT(bytes.size(), 70000u);
    for (OpenKind kind : {OpenKind::Name, OpenKind::Descriptor, OpenKind::Stream}) {
        OpenedTiff opened(kind, bytes);
        ASSERT_NE(opened.get(), nullptr) << openKindName(kind);
        EXPECT_EQ(ZirConv_TIFFScanlineSize(opened.get()), 0);
        // The list is shared by the whole process, and each pass expects exactly one message, so
        // the previous pass's entry has to go first.
        receivedMessages().clear();
        ZirConvTIFFErrorHandler previous = ZirConv_TIFFSetErrorHandler(recordingErrorHandler);
        // The fill differs from the 0x5A in the strip, so even one decoded byte would show in the
        // comparison below.
        std::vector<uint8_t> buffer(4096, 0x11);
        EXPECT_EQ(ZirConv_TIFFReadScanline(opened.get(), buffer.data(), 0, 0), -1);
        // The old handler goes back before the ASSERT below, which may leave the test early and
        // would otherwise keep the recording one installed.
        ZirConv_TIFFSetErrorHandler(previous);
        EXPECT_EQ(buffer, std::vector<uint8_t>(4096, 0x11));
        ASSERT_EQ(receivedMessages().size(), 1u);
        // The module is the ZirConv call's own name, which shows that the refusal came from there
        // and not from a libtiff function.
        EXPECT_EQ(receivedMessages()[0].module, "ZirConv_TIFFReadScanline");
    }
}

TEST(TiffScanlineGuard, WideScanlineIsNotWritten) {
    MemoryStream stream;
    TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "memory", "w", 0);
    ASSERT_NE(tif, nullptr);
    ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<intptr_t>(kWideWidth)), 1);
    ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1), 1);
    ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8), 1);
    ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK), 1);
    EXPECT_EQ(ZirConv_TIFFScanlineSize(tif), 0);
    std::vector<uint8_t> buffer(4096, 0x22);
    EXPECT_EQ(ZirConv_TIFFWriteScanline(tif, buffer.data(), 0, 0), -1);
    // Flushing pushes out whatever a wrongly accepted row had left in libtiff's buffer, so the
    // size check that follows would see it.
    EXPECT_EQ(ZirConv_TIFFFlushData(tif), 1);
    // Measured before the close, because closing a handle in write mode can add the directory to
    // the stream.
    EXPECT_LT(stream.data.size(), 4096u);  // no pixel data went out
    ZirConv_TIFFClose(tif);
}

TEST(TiffScanlineGuard, NullBufferIsRefused) {
    TestImage image{PixelLayout::Gray8, COMPRESSION_NONE, 8, 4, 3};
    OpenedTiff opened(OpenKind::Stream, tiffBytesFromLibtiff({image}));
    ASSERT_NE(opened.get(), nullptr);
    EXPECT_EQ(ZirConv_TIFFReadScanline(opened.get(), nullptr, 0, 0), -1);
    // The handle still reads.
    std::vector<uint8_t> line(8);
    EXPECT_EQ(ZirConv_TIFFReadScanline(opened.get(), line.data(), 0, 0), 1);
    EXPECT_EQ(line, expectedScanline(image, 0));

    // The same check on the write side needs a handle of its own, with the width and depth set so
    // that the row has a real size of 8 bytes.
    MemoryStream stream;
    TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "memory", "w", 0);
    ASSERT_NE(tif, nullptr);
    ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    ZirConv_TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
    ZirConv_TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    EXPECT_EQ(ZirConv_TIFFWriteScanline(tif, nullptr, 0, 0), -1);
    // Both of these tags take an address, so the 0 is a null pointer and not a number. The set
    // calls report a refusal as 0, where the scanline calls give -1.
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, 0), 0);
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, 0), 0);
    ZirConv_TIFFClose(tif);
}

}  // namespace
}  // namespace zirconv_test
