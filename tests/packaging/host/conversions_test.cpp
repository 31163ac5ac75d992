// The example host's JPEG and TIFF conversions, checked against the
// library's imports and against libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>

#include "decoded_images.h"
#include "run_program.h"
#include "support/test_files.h"

namespace host_test {
namespace {

// The text that landscape.jpg carries as its JPEG comment. The tests expect it as the description
// of a converted TIFF, and again in a JPEG re-encoded without --comment.
const char *const sampleComment = "libzirconv sample: a computed landscape";

// The parameter is the value handed to --io, so each test body below runs once with "stream" and
// once with "file" and expects the same results from both.
class EveryIoMode : public testing::TestWithParam<std::string> {};

// The pixels are checked against the library's import, but the comment against the constant. A
// comment lost by the program and by the import alike would therefore still fail.
TEST_P(EveryIoMode, JpegToTiffKeepsTheDecodedPixelsAndComment) {
    zirconv_test::TempFile output("out.tif");
    ProgramResult run =
        runConvert({"--io", GetParam(), "-q", samplePath("landscape.jpg"), output.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    Pixels imported = importJpeg(samplePath("landscape.jpg"));
    Pixels converted = readTiffPage(output.path());
    // TIFF output adds no loss, so not even a difference of 1 is accepted. A different size or
    // component count gives 256 and fails here too.
    EXPECT_EQ(largestDifference(converted, imported), 0);
    EXPECT_EQ(converted.comment, sampleComment);
}

// Mean difference from what libtiff renders for the page: JPEG loses a
// little (most at the sharp colour edges of the palette page), a wrong layout (flipped rows,
// swapped colours) loses a lot.
double meanDifferenceFromTiff(const Pixels &jpeg, const std::string &tiffPath, int page) {
    TIFF *tif = TIFFOpen(tiffPath.c_str(), "r");
    if (!tif || !TIFFSetDirectory(tif, static_cast<tdir_t>(page))) return 1e9;
    std::vector<uint32_t> rgba(size_t(jpeg.width) * jpeg.height);
    // The RGBA interface turns 16-bit grey and palette pages into 8-bit channels as well, so one
    // reference serves all three kinds of page. Asking for top-left order puts the top row first,
    // as in Pixels.
    bool ok = TIFFReadRGBAImageOriented(tif, jpeg.width, jpeg.height, rgba.data(),
                                        ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    // 1e9 is far above the limit of 10.0 that the caller sets, so a page that cannot be rendered
    // fails the comparison instead of passing with a mean of 0.
    if (!ok) return 1e9;
    double total = 0;
    for (size_t i = 0; i < rgba.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            // libtiff packs red into the lowest byte of each pixel, then green, then blue. A pixel
            // 0xFF332211 gives 0x11, 0x22 and 0x33 for c = 0, 1 and 2.
            int reference = (rgba[i] >> (8 * c)) & 0xFF;
            // A grey JPEG has one byte per pixel, which is compared with all three reference
            // channels. In a colour JPEG, pixel 2 with c = 1 reads byte 2 * 3 + 1 = 7.
            int got = jpeg.bytes[i * jpeg.components + (jpeg.components == 3 ? c : 0)];
            total += std::abs(reference - got);
        }
    }
    // Grey pages also add three terms per pixel, so the divisor is the same for both kinds. A 128
    // x 96 page gives 36864 terms.
    return total / (rgba.size() * 3.0);
}

TEST_P(EveryIoMode, EachTiffPageBecomesAJpegWithItsDescription) {
    const std::string pages = samplePath("pages.tif");
    const char *descriptions[] = {"page 1: colour landscape", "page 2: 16-bit grey rings",
                                  "page 3: 4-bit palette stripes"};
    // The program counts pages from 1, the array and libtiff from 0. Page 2 is therefore checked
    // against descriptions[1] and TIFF directory 1.
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        zirconv_test::TempFile output("page.jpg");
        ProgramResult run = runConvert({"--io", GetParam(), "-q", "--page", std::to_string(page),
                                        "--quality", "95", pages, output.path()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Pixels jpeg = importJpeg(output.path());
        EXPECT_EQ(jpeg.width, 128u);
        EXPECT_EQ(jpeg.height, 96u);
        // Only the 16-bit grey page becomes a one-component JPEG. The palette page has its indices
        // replaced by colours and comes out with three.
        EXPECT_EQ(jpeg.components, page == 2 ? 1 : 3);
        EXPECT_EQ(jpeg.comment, descriptions[page - 1]);
        // JPEG is lossy, so this allows a mean error below 10 out of 255 per channel rather than
        // asking for equality.
        EXPECT_LT(meanDifferenceFromTiff(jpeg, pages, page - 1), 10.0);
    }
}

TEST_P(EveryIoMode, JpegReencodeTakesQualityAndComment) {
    zirconv_test::TempFile low("low.jpg"), high("high.jpg"), kept("kept.jpg");
    const std::string input = samplePath("landscape.jpg");
    ASSERT_EQ(runConvert({"--io", GetParam(), "-q", "--quality", "20", "--comment", "re-encoded",
                          input, low.path()})
                  .exitCode,
              0);
    ASSERT_EQ(
        runConvert({"--io", GetParam(), "-q", "--quality", "95", input, high.path()}).exitCode, 0);
    // An empty string after --comment is a value of its own and differs from leaving the option
    // out, as the run before this one does.
    ASSERT_EQ(runConvert({"--io", GetParam(), "-q", "--comment", "", input, kept.path()}).exitCode,
              0);

    Pixels original = importJpeg(input);
    Pixels lowQuality = importJpeg(low.path());
    Pixels highQuality = importJpeg(high.path());
    EXPECT_EQ(lowQuality.comment, "re-encoded");
    EXPECT_EQ(highQuality.comment, sampleComment);   // kept from the input
    EXPECT_EQ(importJpeg(kept.path()).comment, "");  // --comment "" drops it
    // A lower quality quantizes more coarsely and so needs fewer bytes. This shows that the
    // quality value reaches the encoder.
    EXPECT_LT(zirconv_test::readFile(low.path()).size(),
              zirconv_test::readFile(high.path()).size());
    // Both results are measured against the decoded input, so only the loss of the second encoding
    // counts. At least one byte must be further off at quality 20 than any byte is at 95.
    EXPECT_LT(largestDifference(highQuality, original), largestDifference(lowQuality, original));
}

// A one-page grey TIFF written with libtiff whose samples are of the given
// format and width, all of the same value.
void writeGreyTiff(const std::string &path, uint16_t sampleFormat, uint16_t bits) {
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    // ASSERT macros return from the function they stand in, so this helper has to return void. A
    // failure here marks the test as failed but does not stop the caller.
    ASSERT_NE(tif, nullptr);
    const uint32_t width = 8, height = 4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The row length is in bytes: 8 samples take 8 bytes at 8 bits and 16 bytes at 16 bits. At 16
    // bits each sample is then 0x8080.
    std::vector<uint8_t> row(width * bits / 8, 0x80);
    for (uint32_t y = 0; y < height; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    TIFFClose(tif);
}

TEST_P(EveryIoMode, TiffSamplesOtherThanUnsignedIntegersAreRefused) {
    // Signed and floating-point samples read as unsigned integers would give
    // a wrong picture; the program says it cannot convert them instead.
    const struct {
        uint16_t format;
        uint16_t bits;
    } cases[] = {{SAMPLEFORMAT_INT, 8}, {SAMPLEFORMAT_INT, 16}, {SAMPLEFORMAT_IEEEFP, 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.bits << " bits");
        zirconv_test::TempFile input("signed.tif");
        writeGreyTiff(input.path(), c.format, c.bits);
        zirconv_test::TempFile output("out.jpg");
        ProgramResult run = runConvert({"--io", GetParam(), "-q", input.path(), output.path()});
        // A refused picture ends with exit code 1, unlike a bad option such as --lossless=8, which
        // ends with 2.
        EXPECT_EQ(run.exitCode, 1);
        // The message has to name the cause, so that a failure for some other reason does not pass
        // as the expected refusal.
        EXPECT_NE(run.err.find("sample format"), std::string::npos) << run.err;
    }
    // Unsigned samples, said so or not, still convert.
    for (uint16_t format : {SAMPLEFORMAT_UINT, SAMPLEFORMAT_VOID}) {
        zirconv_test::TempFile input("unsigned.tif");
        writeGreyTiff(input.path(), format, 8);
        zirconv_test::TempFile output("out.jpg");
        ProgramResult run = runConvert({"--io", GetParam(), "-q", input.path(), output.path()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
}

// An 8-bit RGB TIFF, each pixel distinct, stored in the given orientation.
void writeOrientedTiff(const std::string &path, uint16_t orientation) {
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    const uint32_t width = 8, height = 5;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The tag only labels the picture. The rows below are written in the same stored order for
    // every orientation, so a reader that ignores the tag would give the same pixels each time.
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    std::vector<uint8_t> row(width * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Red depends on x alone and green on y alone, so a mirrored row or column shows up.
            // The largest values are 7 * 30 = 210, 4 * 50 = 200 and 49 + 52 = 101, so nothing
            // wraps in a byte.
            row[3 * x] = static_cast<uint8_t>(x * 30);
            row[3 * x + 1] = static_cast<uint8_t>(y * 50);
            row[3 * x + 2] = static_cast<uint8_t>(x * 7 + y * 13);
        }
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    TIFFClose(tif);
}

// The picture as libtiff renders it, with the stored orientation applied.
Pixels renderedByLibtiff(const std::string &path) {
    Pixels p;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    // On failure the result keeps 0 components and no bytes. Compared with a page from
    // readTiffPage, that gives 256, so the test fails rather than matching by chance.
    if (!tif) return p;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    std::vector<uint32_t> rgba(size_t(p.width) * p.height);
    if (TIFFReadRGBAImageOriented(tif, p.width, p.height, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
        p.components = 3;
        for (uint32_t pixel : rgba)
            for (int c = 0; c < 3; ++c) p.bytes.push_back(static_cast<uint8_t>(pixel >> (8 * c)));
    }
    TIFFClose(tif);
    return p;
}

TEST_P(EveryIoMode, TiffOrientationIsApplied) {
    for (uint16_t orientation :
         {ORIENTATION_TOPLEFT, ORIENTATION_TOPRIGHT, ORIENTATION_BOTRIGHT, ORIENTATION_BOTLEFT}) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        zirconv_test::TempFile input("oriented.tif");
        writeOrientedTiff(input.path(), orientation);
        zirconv_test::TempFile output("out.tif");
        ProgramResult run = runConvert({"--io", GetParam(), "-q", input.path(), output.path()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // readTiffPage takes the rows as stored and does not look at the orientation tag. The
        // converted pixels themselves must therefore have been turned; copying the tag along would
        // not be enough.
        EXPECT_EQ(largestDifference(readTiffPage(output.path()), renderedByLibtiff(input.path())),
                  0);
    }
    // Rows and columns swapped: refused rather than converted wrongly.
    zirconv_test::TempFile input("transposed.tif");
    // In this orientation the stored rows are the picture's columns, so the 8 x 5 file would show
    // as 5 x 8. The four orientations above only mirror or turn by 180 degrees and keep the size.
    writeOrientedTiff(input.path(), ORIENTATION_LEFTTOP);
    zirconv_test::TempFile output("out.tif");
    ProgramResult run = runConvert({"--io", GetParam(), "-q", input.path(), output.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("orientation"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(IoModes, EveryIoMode, testing::Values("stream", "file"));

}  // namespace
}  // namespace host_test
