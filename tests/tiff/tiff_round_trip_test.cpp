// TIFFs written through each of the three opens and read back through each,
// field by field and row by row; files of several directories written with
// libtiff directly and read through each open.
#include <gtest/gtest.h>

#include <tuple>

#include "tiff/tiff_test_support.h"

namespace zirconv_test {
namespace {

// EveryOpenWritesWhatEveryOpenReadsBack uses each entry's enumerator value as an index into an
// array of three, so the values have to stay within 0 to 2.
constexpr OpenKind kAllOpens[] = {OpenKind::Name, OpenKind::Descriptor, OpenKind::Stream};

using RoundTripCase = std::tuple<PixelLayout, uint16_t>;

// One case is a pixel layout paired with a compression, and the image built from it is the same
// for each writer and reader in that case.
class TiffRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
protected:
    // At 37 pixels wide a row is 37 bytes in Gray8 and Palette8, 111 in Rgb8 and 74 in Gray16; the
    // final 4 is the seed of the pixel pattern.
    TestImage testImage() const {
        return {std::get<0>(GetParam()), std::get<1>(GetParam()), 37, 23, 4};
    }
};

// Each case covers nine pairings, three writers by three readers, and then a comparison of the
// three files with one another.
TEST_P(TiffRoundTrip, EveryOpenWritesWhatEveryOpenReadsBack) {
    const TestImage image = testImage();
    std::vector<uint8_t> written[3];
    for (OpenKind writer : kAllOpens) {
        SCOPED_TRACE(std::string("written through ") + openKindName(writer));
        std::vector<uint8_t> &bytes = written[static_cast<int>(writer)];
        // writeThrough hands back an empty vector when it has nothing to return, so the check
        // below stops the case before a reader is given no bytes.
        bytes = writeThrough(writer, image);
        ASSERT_FALSE(bytes.empty());

        for (OpenKind reader : kAllOpens) {
            SCOPED_TRACE(std::string("read through ") + openKindName(reader));
            // The handle lives for one pass of this loop, so it is closed, and its file or stream
            // dropped, before the next reader starts.
            OpenedTiff opened(reader, bytes);
            ASSERT_NE(opened.get(), nullptr);
            expectImageThroughLibrary(opened.get(), image);
            EXPECT_EQ(ZirConv_TIFFReadDirectory(opened.get()), 0) << "single directory";
            std::vector<uint8_t> line(scanlineBytes(image));
            // Rows count from 0, so image.height (23) is the first row number past the image and
            // has to be refused with -1.
            EXPECT_EQ(ZirConv_TIFFReadScanline(opened.get(), line.data(), image.height, 0), -1);
        }

        // libtiff itself, opening the file by name, reads the same image.
        TempFile file(bytes, "check.tif");
        // The ASSERT in expectImageWithLibtiff returns from that helper alone, so the test carries
        // on with a null handle and has to check it before closing.
        TIFF *tif = TIFFOpen(file.path().c_str(), "r");
        expectImageWithLibtiff(tif, image);
        if (tif != nullptr) TIFFClose(tif);
    }
    // The stream's offsets count from where the TIFF starts, so all three
    // opens produce the very same file.
    EXPECT_EQ(written[0], written[1]);
    // With the first file equal to the second and to the third, all three are equal, so no further
    // comparison is needed.
    EXPECT_EQ(written[0], written[2]);
}

// Builds the suffix googletest shows for a case, such as Rgb8Lzw. Suffixes must be unique and made
// of letters, digits or underscores, so a compression added to the suite needs its own branch
// here, or its suffix would be the bare layout name.
std::string roundTripName(const ::testing::TestParamInfo<RoundTripCase> &info) {
    const char *compression = "";
    switch (std::get<1>(info.param)) {
        case COMPRESSION_NONE:
            compression = "None";
            break;
        case COMPRESSION_LZW:
            compression = "Lzw";
            break;
        case COMPRESSION_ADOBE_DEFLATE:
            compression = "Deflate";
            break;
    }
    return std::string(layoutName(std::get<0>(info.param))) + compression;
}

// Four layouts by three compressions give 12 cases. The COMPRESSION_ macros are plain int
// constants, and the braces turn them into the tuple's uint16_t while rejecting at compile time a
// value that does not fit.
INSTANTIATE_TEST_SUITE_P(
    LayoutsAndCompressions, TiffRoundTrip,
    ::testing::Combine(::testing::Values(PixelLayout::Gray8, PixelLayout::Rgb8, PixelLayout::Gray16,
                                         PixelLayout::Palette8),
                       ::testing::Values(uint16_t{COMPRESSION_NONE}, uint16_t{COMPRESSION_LZW},
                                         uint16_t{COMPRESSION_ADOBE_DEFLATE})),
    roundTripName);

// The parameter is the way the file is opened for reading; the file itself comes from libtiff in
// each case.
class TiffMultiDirectory : public ::testing::TestWithParam<OpenKind> {};

TEST_P(TiffMultiDirectory, WalksEveryDirectoryAndStopsAfterTheLast) {
    // Neighbouring directories differ in size, layout, compression and seed, so anything kept from
    // the previous directory shows up as a mismatch. Their rows are 20, 45, 18 and 6 bytes long.
    const std::vector<TestImage> directories = {
        {PixelLayout::Gray8, COMPRESSION_NONE, 20, 10, 1},
        {PixelLayout::Rgb8, COMPRESSION_LZW, 15, 7, 2},
        {PixelLayout::Gray16, COMPRESSION_ADOBE_DEFLATE, 9, 4, 3},
        {PixelLayout::Palette8, COMPRESSION_NONE, 6, 12, 4},
    };
    OpenedTiff opened(GetParam(), tiffBytesFromLibtiff(directories));
    TIFF *tif = opened.get();
    ASSERT_NE(tif, nullptr);
    for (size_t d = 0; d < directories.size(); ++d) {
        SCOPED_TRACE("directory " + std::to_string(d));
        const TestImage &image = directories[d];
        // libtiff stores through these pointers in the tag's own type: 32 bits for the two
        // dimensions, 16 for the compression.
        uint32_t width = 0, height = 0;
        uint16_t compression = 0;
        EXPECT_EQ(ZirConv_TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width), 1);
        EXPECT_EQ(ZirConv_TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height), 1);
        EXPECT_EQ(ZirConv_TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression), 1);
        EXPECT_EQ(width, image.width);
        EXPECT_EQ(height, image.height);
        EXPECT_EQ(compression, image.compression);
        std::vector<uint8_t> line(scanlineBytes(image));
        EXPECT_EQ(ZirConv_TIFFScanlineSize(tif), static_cast<int32_t>(line.size()));
        for (uint32_t row = 0; row < image.height; ++row) {
            ASSERT_EQ(ZirConv_TIFFReadScanline(tif, line.data(), row, 0), 1) << "row " << row;
            EXPECT_EQ(line, expectedScanline(image, row)) << "row " << row;
        }
        EXPECT_EQ(ZirConv_TIFFReadScanline(tif, line.data(), image.height, 0), -1);
        // This call also moves the handle on for the next pass. It gives 1 for d = 0 to 2, and 0
        // for d = 3, where d + 1 equals the four directories.
        EXPECT_EQ(ZirConv_TIFFReadDirectory(tif), d + 1 < directories.size() ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EachOpen, TiffMultiDirectory, ::testing::ValuesIn(kAllOpens),
                         [](const ::testing::TestParamInfo<OpenKind> &info) {
                             return std::string(openKindName(info.param));
                         });

}  // namespace
}  // namespace zirconv_test
