// The thin entry points: null handles, values passed with the type libtiff
// reads for the tag, getters that cannot be made to write past the caller's
// addresses, and the ownership of a descriptor handed to the descriptor open.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tiff/tiff_test_support.h"

namespace zirconv_test {
namespace {

TEST(TiffEntryPoints, WepReturnsOne) {
    EXPECT_EQ(WEP(), 1);
}

// One call on a null handle and the value it must return. The call is stored as a function so that
// it runs inside the checking loop, where the name labels a mismatch.
struct NullHandleCase {
    const char *name;
    std::function<int32_t()> call;
    int32_t failure;
};

// The expected failure value is not the same everywhere: the scanline calls report -1, the others
// 0.
TEST(TiffEntryPoints, NullHandleGetsTheFailureValue) {
    uint8_t buffer[16] = {};
    uint32_t value = 0;
    const NullHandleCase cases[] = {
        {"GetField", [&] { return ZirConv_TIFFGetField(nullptr, TIFFTAG_IMAGEWIDTH, &value); }, 0},
        {"GetField3",
         [&] { return ZirConv_TIFFGetField3(nullptr, TIFFTAG_COLORMAP, &value, &value, &value); },
         0},
        {"SetField", [] { return ZirConv_TIFFSetField(nullptr, TIFFTAG_IMAGEWIDTH, 5); }, 0},
        {"SetField_Int16",
         [] { return ZirConv_TIFFSetField_Int16(nullptr, TIFFTAG_MAXSAMPLEVALUE, -1); }, 0},
        {"SetField_Double",
         [] { return ZirConv_TIFFSetField_Double(nullptr, TIFFTAG_XRESOLUTION, 1.5); }, 0},
        {"ReadDirectory", [] { return ZirConv_TIFFReadDirectory(nullptr); }, 0},
        {"ReadScanline", [&] { return ZirConv_TIFFReadScanline(nullptr, buffer, 0, 0); }, -1},
        {"WriteScanline", [&] { return ZirConv_TIFFWriteScanline(nullptr, buffer, 0, 0); }, -1},
        {"ScanlineSize", [] { return ZirConv_TIFFScanlineSize(nullptr); }, 0},
        {"FlushData", [] { return ZirConv_TIFFFlushData(nullptr); }, 0},
        {"Close",
         [] {
             // Close gives no result to compare, so the lambda supplies 0; the case shows that
             // closing null returns normally.
             ZirConv_TIFFClose(nullptr);
             return 0;
         },
         0},
    };
    for (const NullHandleCase &c : cases) EXPECT_EQ(c.call(), c.failure) << c.name;
    // Both getters were handed this variable's address, so it also shows that a failed get writes
    // nothing.
    EXPECT_EQ(value, 0u);
}

// A handle open for writing an 8-bit grey image, deflate-compressed so that
// the codec's pseudo-tags are known.
class TiffSetFieldTypes : public ::testing::Test {
protected:
    void SetUp() override {
        tif = ZirConv_TIFF_StreamOpen(&stream, "memory", "w", 0);
        ASSERT_NE(tif, nullptr);
        ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE), 1);
    }
    // googletest runs this even when an assertion in SetUp has failed, so the handle may be null
    // here. It closes the handle while the stream it writes to still exists.
    void TearDown() override { ZirConv_TIFFClose(tif); }

    // T must be exactly the type libtiff stores for the tag, because the getter sees only an
    // address: too narrow a T would be written past its end. A failed get is recorded and returns
    // the zero value, and the test goes on.
    template <typename T>
    T get(uint32_t tag) {
        T value{};
        EXPECT_EQ(ZirConv_TIFFGetField(tif, tag, &value), 1) << "tag " << tag;
        return value;
    }

    MemoryStream stream;
    TIFF *tif = nullptr;
};

TEST_F(TiffSetFieldTypes, IntegersTravelWithTheTagsWidth) {
    // 70000 does not fit 16 bits; cut to that width it would read back as 4464.
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 70000), 1);
    EXPECT_EQ(get<uint32_t>(TIFFTAG_IMAGEWIDTH), 70000u);
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16), 1);
    EXPECT_EQ(get<uint16_t>(TIFFTAG_BITSPERSAMPLE), 16);
    // This tag belongs to the deflate codec and is read back as an int, unlike the two fixed-width
    // tags above.
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 9), 1);
    EXPECT_EQ(get<int>(TIFFTAG_ZIPQUALITY), 9);
}

TEST_F(TiffSetFieldTypes, Int16IsWidenedWithItsSign) {
    EXPECT_EQ(ZirConv_TIFFSetField_Int16(tif, TIFFTAG_MAXSAMPLEVALUE, -1), 1);
    // The low 16 bits of -1 are 0xFFFF, which reads back unsigned as 65535.
    EXPECT_EQ(get<uint16_t>(TIFFTAG_MAXSAMPLEVALUE), 65535);
    // A 32-bit tag keeps the widened value.
    EXPECT_EQ(ZirConv_TIFFSetField_Int16(tif, TIFFTAG_SUBFILETYPE, -1), 1);
    EXPECT_EQ(get<uint32_t>(TIFFTAG_SUBFILETYPE), 0xFFFFFFFFu);
    EXPECT_EQ(ZirConv_TIFFSetField_Int16(tif, TIFFTAG_ROWSPERSTRIP, 300), 1);
    EXPECT_EQ(get<uint32_t>(TIFFTAG_ROWSPERSTRIP), 300u);
}

TEST_F(TiffSetFieldTypes, FloatingTagsTakeADouble) {
    // Resolution is read back as a float and the minimum sample value as a double, so both storage
    // widths are covered. 300.5 and -2.5 are exact in either type, so rounding cannot hide a wrong
    // conversion.
    EXPECT_EQ(ZirConv_TIFFSetField_Double(tif, TIFFTAG_XRESOLUTION, 300.5), 1);
    EXPECT_FLOAT_EQ(get<float>(TIFFTAG_XRESOLUTION), 300.5f);
    EXPECT_EQ(ZirConv_TIFFSetField_Double(tif, TIFFTAG_SMINSAMPLEVALUE, -2.5), 1);
    EXPECT_DOUBLE_EQ(get<double>(TIFFTAG_SMINSAMPLEVALUE), -2.5);
    // Integers given for a floating tag arrive as that number.
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_YRESOLUTION, 150), 1);
    EXPECT_FLOAT_EQ(get<float>(TIFFTAG_YRESOLUTION), 150.0f);
    EXPECT_EQ(ZirConv_TIFFSetField_Int16(tif, TIFFTAG_XPOSITION, 12), 1);
    EXPECT_FLOAT_EQ(get<float>(TIFFTAG_XPOSITION), 12.0f);
}

TEST_F(TiffSetFieldTypes, TextsAndArraysTakeAnAddress) {
    const char *software = "written by a test";
    // The address travels in the integer argument, so that parameter has to be wide enough for a
    // pointer.
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_SOFTWARE, reinterpret_cast<intptr_t>(software)), 1);
    EXPECT_STREQ(get<const char *>(TIFFTAG_SOFTWARE), software);
    // The call carries no count. libtiff takes six floats for this tag, so the array must hold all
    // six.
    const float blackWhite[6] = {0, 255, 128, 255, 128, 255};
    EXPECT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE,
                                   reinterpret_cast<intptr_t>(blackWhite)),
              1);
    const float *stored = get<const float *>(TIFFTAG_REFERENCEBLACKWHITE);
    // Stops the test before memcmp would read through a null pointer.
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::memcmp(stored, blackWhite, sizeof blackWhite), 0);
}

TEST_F(TiffSetFieldTypes, RefusesWhatOneValueCannotCarry) {
    uint16_t map[256] = {};
    uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
    // The calls run while this array is being initialised, in the order listed; the loop below
    // only compares the stored results.
    struct Refused {
        const char *name;
        int32_t result;
    } refused[] = {
        {"UnknownTag", ZirConv_TIFFSetField(tif, 60001, 1)},
        {"ColourMapNeedsThreeArrays",
         ZirConv_TIFFSetField(tif, TIFFTAG_COLORMAP, reinterpret_cast<intptr_t>(map))},
        {"PageNumberNeedsTwoValues", ZirConv_TIFFSetField(tif, TIFFTAG_PAGENUMBER, 1)},
        {"ExtraSamplesNeedACount",
         ZirConv_TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, reinterpret_cast<intptr_t>(extra))},
        {"TextFromAnInt16", ZirConv_TIFFSetField_Int16(tif, TIFFTAG_SOFTWARE, 5)},
        {"IntegerFromADouble", ZirConv_TIFFSetField_Double(tif, TIFFTAG_IMAGEWIDTH, 5.0)},
        {"UnknownTagAsDouble", ZirConv_TIFFSetField_Double(tif, 60001, 1.0)},
    };
    for (const Refused &r : refused) EXPECT_EQ(r.result, 0) << r.name;
    // The refused colour map must not have been stored in part, so asking for it still fails.
    uint16_t *red = nullptr;
    EXPECT_EQ(ZirConv_TIFFGetField3(tif, TIFFTAG_COLORMAP, &red, &red, &red), 0);
}

TEST(TiffGetField, TagWithMorePartsThanAddressesWritesOnlyTheFirst) {
    // An 8-bit palette image, so each channel of its colour map has 256 entries.
    TestImage palette{PixelLayout::Palette8, COMPRESSION_NONE, 4, 2, 7};
    OpenedTiff opened(OpenKind::Stream, tiffBytesFromLibtiff({palette}));
    ASSERT_NE(opened.get(), nullptr);
    uint16_t *red = nullptr;
    // The colour map has three parts; the other two go to spare storage, not
    // past the caller's one address.
    EXPECT_EQ(ZirConv_TIFFGetField(opened.get(), TIFFTAG_COLORMAP, &red), 1);
    ASSERT_NE(red, nullptr);
    // The last entry is compared, which also shows that the returned array reaches its full
    // length.
    EXPECT_EQ(red[255], colourMapChannel(palette, 0)[255]);

    uint16_t *green = nullptr;
    // Null addresses stand for parts the caller does not want; the middle part must still arrive
    // in its own place.
    EXPECT_EQ(ZirConv_TIFFGetField3(opened.get(), TIFFTAG_COLORMAP, nullptr, &green, nullptr), 1);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green[1], colourMapChannel(palette, 1)[1]);

    // A one-part tag through the three-address call.
    uint32_t width = 0;
    // The tag has one part, so the two null addresses after the first must do no harm.
    EXPECT_EQ(ZirConv_TIFFGetField3(opened.get(), TIFFTAG_IMAGEWIDTH, &width, nullptr, nullptr), 1);
    EXPECT_EQ(width, 4u);
}

// The size is taken after the rows are handed over but before the flush, so the growth measured is
// data that was still pending.
TEST(TiffWrite, FlushDataWritesPendingStrips) {
    TestImage image{PixelLayout::Gray8, COMPRESSION_NONE, 8, 4, 3};
    MemoryStream stream;
    TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "memory", "w", 0);
    writeImageThroughLibrary(tif, image);
    size_t before = stream.data.size();
    EXPECT_EQ(ZirConv_TIFFFlushData(tif), 1);
    // Uncompressed 8-bit grey takes one byte per pixel, so at least 8 * 4 = 32 bytes must be
    // added; the comparison leaves room for more.
    EXPECT_GE(stream.data.size(), before + image.width * image.height);
    ZirConv_TIFFClose(tif);
}

// A descriptor open that must fail. The mode may be null, and ignored is passed as the fourth
// argument, which must not change the outcome.
struct DescriptorFailure {
    const char *name;
    std::vector<uint8_t> contents;
    const char *mode;
    int32_t ignored;
};

class TiffDescriptorOpenFailure : public ::testing::TestWithParam<DescriptorFailure> {};

// The open takes over the descriptor even when it returns null, so the test does not close it
// itself.
TEST_P(TiffDescriptorOpenFailure, ClosesTheDescriptor) {
    const DescriptorFailure &c = GetParam();
    TempFile file(c.contents);
    int fd = file.openForReading();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ZirConv_TIFFFdOpen(fd, "file", c.mode, c.ignored), nullptr);
    // Checked straight after the call: descriptor numbers are reused, so another open in between
    // could make a closed one look open.
    EXPECT_FALSE(descriptorIsOpen(fd));
}

// The first two cases differ only in the fourth argument. The empty file covers input that ends
// before any header can be read.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffDescriptorOpenFailure,
    ::testing::Values(DescriptorFailure{"NotATiff", std::vector<uint8_t>(100, 7), "r", 0},
                      DescriptorFailure{"NotATiffOtherIgnored", std::vector<uint8_t>(100, 7), "r",
                                        -1},
                      DescriptorFailure{"EmptyFile", {}, "r", 12345},
                      DescriptorFailure{"BadMode", std::vector<uint8_t>(100, 7), "q", 0},
                      DescriptorFailure{"NullMode", std::vector<uint8_t>(100, 7), nullptr, 0}),
    [](const ::testing::TestParamInfo<DescriptorFailure> &info) {
        // googletest accepts only letters, digits and underscores in these names, so the case
        // names contain no spaces.
        return std::string(info.param.name);
    });

TEST(TiffDescriptorOpen, HandleClosesTheDescriptorWhateverTheFourthArgument) {
    TestImage image{PixelLayout::Rgb8, COMPRESSION_LZW, 5, 3, 2};
    TempFile file(tiffBytesFromLibtiff({image}));
    // Zero, a negative value and the largest 32-bit value must all behave alike.
    for (int32_t ignored : {0, -1, 0x7fffffff}) {
        // Each round needs a new descriptor, because closing the TIFF handle also closes the one
        // it was given.
        int fd = file.openForReading();
        TIFF *tif = ZirConv_TIFFFdOpen(fd, nullptr, "r", ignored);
        ASSERT_NE(tif, nullptr) << ignored;
        expectImageWithLibtiff(tif, image);
        // Reading the image must leave the descriptor open; only the close below may end it.
        EXPECT_TRUE(descriptorIsOpen(fd));
        ZirConv_TIFFClose(tif);
        EXPECT_FALSE(descriptorIsOpen(fd));
    }
}

TEST(TiffDescriptorOpen, InvalidDescriptorIsRefused) {
    EXPECT_EQ(ZirConv_TIFFFdOpen(-1, "none", "r", 0), nullptr);
}

TEST(TiffNamedOpen, NullNameOrModeIsRefused) {
    EXPECT_EQ(ZirConv_TIFFOpen(nullptr, "r"), nullptr);
    // A valid TIFF file, so the null mode is the only reason left for refusing the open.
    TempFile file(tiffBytesFromLibtiff({{PixelLayout::Gray8, COMPRESSION_NONE, 2, 2, 1}}));
    EXPECT_EQ(ZirConv_TIFFOpen(file.path().c_str(), nullptr), nullptr);
}

}  // namespace
}  // namespace zirconv_test
