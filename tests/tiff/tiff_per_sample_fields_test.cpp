// SMinSampleValue and SMaxSampleValue take a double, or after
// PERSAMPLE_MULTI one double per sample through an address: the argument
// passed to libtiff follows the handle's state.
#include <gtest/gtest.h>

#include "tiff/tiff_test_support.h"

namespace zirconv_test {
namespace {

class TiffPerSampleFields : public ::testing::Test {
protected:
    void SetUp() override {
        tif = ZirConv_TIFF_StreamOpen(&stream, "memory", "w", 0);
        ASSERT_NE(tif, nullptr);
        ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3), 1);
    }
    void TearDown() override { ZirConv_TIFFClose(tif); }

    MemoryStream stream;
    TIFF *tif = nullptr;
};

TEST_F(TiffPerSampleFields, MultiFormTakesAnArrayAddressAndRefusesOneDouble) {
    ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_PERSAMPLE, PERSAMPLE_MULTI), 1);
    for (uint32_t tag : {TIFFTAG_SMINSAMPLEVALUE, TIFFTAG_SMAXSAMPLEVALUE}) {
        EXPECT_EQ(ZirConv_TIFFSetField_Double(tif, tag, 1.0), 0) << tag;
        EXPECT_EQ(ZirConv_TIFFSetField_Int16(tif, tag, 1), 0) << tag;
        EXPECT_EQ(ZirConv_TIFFSetField(tif, tag, 0), 0) << tag;  // a null address
        const double values[3] = {tag * 1.0, -2.5, 7.25};
        EXPECT_EQ(ZirConv_TIFFSetField(tif, tag, reinterpret_cast<intptr_t>(values)), 1) << tag;
        double *stored = nullptr;
        ASSERT_EQ(ZirConv_TIFFGetField(tif, tag, &stored), 1);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored[0], values[0]);
        EXPECT_EQ(stored[1], values[1]);
        EXPECT_EQ(stored[2], values[2]);
    }
}

TEST_F(TiffPerSampleFields, MergedFormTakesOneDouble) {
    ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_PERSAMPLE, PERSAMPLE_MULTI), 1);
    ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_PERSAMPLE, PERSAMPLE_MERGED), 1);
    EXPECT_EQ(ZirConv_TIFFSetField_Double(tif, TIFFTAG_SMAXSAMPLEVALUE, 4.5), 1);
    double stored = 0;
    ASSERT_EQ(ZirConv_TIFFGetField(tif, TIFFTAG_SMAXSAMPLEVALUE, &stored), 1);
    EXPECT_EQ(stored, 4.5);
}

// Every tag libtiff knows, set with one double in the multi form: only the
// two per-sample tags may take an address then, and no other tag may read
// one (AddressSanitizer would see libtiff read through the double).
TEST_F(TiffPerSampleFields, NoOtherTagReadsAnAddressInTheMultiForm) {
    ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE), 1);
    ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_PERSAMPLE, PERSAMPLE_MULTI), 1);
    int accepted = 0;
    for (uint32_t tag = 1; tag < 66000; ++tag) {
        if (tag == TIFFTAG_PERSAMPLE || TIFFFieldWithTag(tif, tag) == nullptr) continue;
        int32_t result = ZirConv_TIFFSetField_Double(tif, tag, 1.0);
        if (tag == TIFFTAG_SMINSAMPLEVALUE || tag == TIFFTAG_SMAXSAMPLEVALUE) {
            EXPECT_EQ(result, 0) << tag;
        }
        accepted += result;
        ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_PERSAMPLE, PERSAMPLE_MULTI), 1);
    }
    EXPECT_GT(accepted, 0);  // the resolutions and positions, for one
}

}  // namespace
}  // namespace zirconv_test
