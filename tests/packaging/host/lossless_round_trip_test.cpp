// zirconv-convert turns lossless JPEG into TIFF holding exactly the pixels
// the library's lossless import delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "decoded_images.h"
#include "pictures.h"
#include "run_program.h"
#include "support/test_files.h"
#include "zirconv.h"

namespace host_test {
namespace {

struct LosslessInput {
    // Forms the first part of the test's name, so it may hold only letters, digits and
    // underscores.
    std::string label;
    std::string path;
    // An empty string also marks a bundled sample: the test then neither depends on the shared
    // data nor compares with it.
    std::string expectedBuffer;  // the import's whole buffer, when known
};

void PrintTo(const LosslessInput &input, std::ostream *os) {
    *os << input.label;
}

// Lists the shared files whether or not they are there. Their absence is handled when the test
// runs, by skipping it.
std::vector<LosslessInput> losslessInputs() {
    std::vector<LosslessInput> inputs = {
        {"sample_12bit_grey", samplePath("rings-12bit-lossless.jpg"), ""},
        {"sample_8bit_colour", samplePath("landscape-lossless.jpg"), ""},
    };
    // Files from other encoders, with the buffers the import must fill.
    for (const char *name : {"cj_rgb2_psv4_23x17", "api_c4_8_psv7_19x11", "api_c2_16_psv4_pt2_15x9",
                             "api_rgb8_psv3_h2req_16x8", "cj_g16_psv5_full_40x30",
                             "cj_rgb12_psv7_23x17", "cj_rgb10_psv6_pt2_31x17"}) {
        // The JPEG and its expected buffer share this base name and differ only in the ending.
        std::string base = zirconv_test::testdataPath(std::string("lossless/good/") + name);
        inputs.push_back({name, base + ".jpg", base + ".out"});
    }
    return inputs;
}

// Grey or RGB of more than 8 bits becomes a 16-bit TIFF.
bool convertsAtFullPrecision(const std::string &path) {
    std::vector<uint8_t> data = zirconv_test::readFile(path);
    ZirConvLosslessInfo info{};
    info.size = sizeof info;
    // A header that cannot be read gives false, which sends the test to the 8-bit comparison,
    // where importLossless reads the header again and throws.
    if (ZirConv_LosslessJPEG_ReadInfo_FromMemory(data.data(), data.size(), &info, nullptr) !=
        ZIRCONV_OK)
        return false;
    // Three components alone are not enough: the first must also have horizontal sampling 1. Any
    // other image is expected as 8-bit output whatever its precision.
    bool greyOrRgb =
        info.components == 1 || (info.components == 3 && info.firstHorizontalSampling == 1);
    // A 12-bit grey image gives true, an 8-bit colour image false.
    return info.precision > 8 && greyOrRgb;
}

// Each parameter pairs one input with one --io mode.
class LosslessToTiff : public testing::TestWithParam<std::tuple<LosslessInput, std::string>> {};

TEST_P(LosslessToTiff, TiffHoldsTheDecodedSamples) {
    const LosslessInput &input = std::get<0>(GetParam());
    const std::string &io = std::get<1>(GetParam());
    // Only inputs from the shared data can be skipped. The bundled samples are tested in any case.
    if (!input.expectedBuffer.empty() && !zirconv_test::testdataAvailable())
        GTEST_SKIP() << "conformance data not available";

    zirconv_test::TempFile output("out.tif");
    ProgramResult run = runConvert({"--io", io, "-q", input.path, output.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // An image of higher precision is checked twice: first as 16-bit output, then converted again
    // into the same file with --legacy-8bit, so that the checks at the end apply to it as well.
    if (convertsAtFullPrecision(input.path)) {
        Samples16 converted = readTiffPage16(output.path());
        EXPECT_TRUE(converted == decodeLosslessFull(input.path));
        if (!input.expectedBuffer.empty()) {
            // The shared data's own full-precision samples, little-endian.
            std::string full = input.expectedBuffer;
            // "/good/" and "/full/" are both 6 characters long, so the size is the same before and
            // after the first replacement. "lossless/good/cj_rgb12_psv7_23x17.out" becomes
            // "lossless/full/cj_rgb12_psv7_23x17.u16". Searching from the end leaves an earlier
            // "/good/" in the path alone.
            full.replace(full.rfind("/good/"), 6, "/full/").replace(full.size() - 4, 4, ".u16");
            std::vector<uint8_t> bytes = zirconv_test::readFile(full);
            ASSERT_EQ(bytes.size(), converted.samples.size() * 2);
            // The low byte comes first: 0x34 followed by 0x12 is the sample 0x1234. The sizes were
            // asserted equal above, so the index stays inside the file's bytes.
            for (size_t i = 0; i < converted.samples.size(); ++i)
                ASSERT_EQ(converted.samples[i], bytes[2 * i] | bytes[2 * i + 1] << 8)
                    << "sample " << i;
        }
        // --legacy-8bit keeps the import's bytes.
        run = runConvert({"--io", io, "-q", "--legacy-8bit", input.path, output.path()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // The output is an 8-bit TIFF on both paths by now, either from the first run or from the one
    // with --legacy-8bit.
    Pixels imported = importLossless(input.path);
    Pixels converted = readTiffPage(output.path());
    EXPECT_EQ(largestDifference(converted, imported), 0);
    if (!input.expectedBuffer.empty()) {
        // The stored buffer is bare bytes without a size, so the shape comes from the import. It
        // has the import's bottom-up layout and needs the same reordering.
        Pixels expected = fromBottomUp(imported.width, imported.height, imported.components,
                                       zirconv_test::readFile(input.expectedBuffer));
        EXPECT_EQ(largestDifference(converted, expected), 0);
    }
}

// Nine inputs and two modes make 18 tests.
INSTANTIATE_TEST_SUITE_P(Inputs, LosslessToTiff,
                         testing::Combine(testing::ValuesIn(losslessInputs()),
                                          testing::Values("stream", "file")),
                         [](const testing::TestParamInfo<LosslessToTiff::ParamType> &info) {
                             // Joins both parts into one unique name, such as
                             // sample_12bit_grey_stream.
                             return std::get<0>(info.param).label + "_" + std::get<1>(info.param);
                         });

// TIFF -> lossless JPEG -> TIFF keeps every sample of 16-bit grey and 8-bit
// colour pages, through both kinds of input and output and every predictor.
TEST(TiffToLosslessJpeg, SamplesComeBackExactly) {
    for (const std::string io : {"stream", "file"}) {
        // Each round converts page 2 and then page 1 there and back, reusing the two files. Every
        // exit code is asserted first, because a failed run could leave the previous round's file
        // to be compared.
        for (int psv = 1; psv <= 7; ++psv) {
            SCOPED_TRACE(io + " predictor " + std::to_string(psv));
            zirconv_test::TempFile jpeg("page.jpg"), back("back.tif");
            std::string lossless = "--lossless=" + std::to_string(psv);
            ProgramResult run = runConvert(
                {"--io", io, "-q", "--page", "2", lossless, samplePath("pages.tif"), jpeg.path()});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            run = runConvert({"--io", io, "-q", jpeg.path(), back.path()});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            // --page 2 is directory 1 for the reader. The comparison covers width, height and
            // component count as well as the samples.
            EXPECT_TRUE(readTiffPage16(back.path()) == readTiffPage16(samplePath("pages.tif"), 1));

            run = runConvert(
                {"--io", io, "-q", "--page", "1", lossless, samplePath("pages.tif"), jpeg.path()});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            run = runConvert({"--io", io, "-q", jpeg.path(), back.path()});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            // Page 1 has 8-bit samples, so it comes back as an 8-bit TIFF and needs the other
            // reader.
            EXPECT_EQ(largestDifference(readTiffPage(back.path()),
                                        readTiffPage(samplePath("pages.tif"), 0)),
                      0);
        }
    }
    // Predictors are 1 to 7: anything else is a usage error.
    zirconv_test::TempFile jpeg("page.jpg");
    ProgramResult run = runConvert({"-q", "--lossless=8", samplePath("pages.tif"), jpeg.path()});
    // Exit code 2 stands for wrong usage and differs from the 1 given for a picture the program
    // refuses.
    EXPECT_EQ(run.exitCode, 2) << run.err;
}

// --lossless=auto writes the file of the predictor that gives the smallest
// one, names that predictor in its summary, and the samples come back.
TEST(TiffToLosslessJpeg, AutomaticPredictorIsTheSmallestAndNamed) {
    for (const char *page : {"1", "2"}) {
        SCOPED_TRACE(std::string("page ") + page);
        zirconv_test::TempFile jpeg("auto.jpg"), fixed("fixed.jpg"), back("back.tif");
        // Run without -q, because the test reads the predictor from the summary on standard
        // output.
        ProgramResult run = runConvert({"--io", "file", "--page", page, "--lossless=auto",
                                        samplePath("pages.tif"), jpeg.path()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string::size_type at = run.out.find("predictor ");
        ASSERT_NE(at, std::string::npos) << run.out;
        // "predictor " is 10 characters long, so the number starts at + 10. Text that is no number
        // gives 0, which the range check below catches.
        const int chosen = std::atoi(run.out.c_str() + at + 10);
        // The search starts at the predictor, so "(auto)" has to follow it in the summary.
        EXPECT_NE(run.out.find("(auto)", at), std::string::npos) << run.out;
        ASSERT_GE(chosen, 1);
        ASSERT_LE(chosen, 7);
        const std::vector<uint8_t> automatic = zirconv_test::readFile(jpeg.path());
        for (int psv = 1; psv <= 7; ++psv) {
            // These runs leave --io out while the automatic one uses "file". The byte comparison
            // therefore also needs the default mode to write the same file.
            run = runConvert({"-q", "--page", page, "--lossless=" + std::to_string(psv),
                              samplePath("pages.tif"), fixed.path()});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::vector<uint8_t> file = zirconv_test::readFile(fixed.path());
            // The chosen predictor must give the identical file. The others only may not be
            // smaller, so a tie in size is allowed.
            if (psv == chosen) {
                EXPECT_TRUE(file == automatic) << "not the file of predictor " << psv;
            } else {
                EXPECT_GE(file.size(), automatic.size()) << "predictor " << psv;
            }
        }
        run = runConvert({"-q", jpeg.path(), back.path()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Page 2 has 16-bit samples and page 1 has 8-bit ones, so each needs its own reader.
        if (std::string(page) == "2") {
            EXPECT_TRUE(readTiffPage16(back.path()) == readTiffPage16(samplePath("pages.tif"), 1));
        } else {
            EXPECT_EQ(largestDifference(readTiffPage(back.path()),
                                        readTiffPage(samplePath("pages.tif"), 0)),
                      0);
        }
    }
}

// The bundled samples hold the computed pictures, so the demo shows them.
TEST(LosslessSamples, DecodeToThePicturesTheyWereMadeFrom) {
    // 1536 is 6 * 256 and so adds nothing to the low 8 bits. A sample of 1636 comes out as 100.
    Pixels grey = importLossless(samplePath("rings-12bit-lossless.jpg"));
    // Samples 1536 + v come out as their low 8 bits, v.
    EXPECT_EQ(grey.bytes, samples::rings(128, 96));

    Pixels colour = importLossless(samplePath("landscape-lossless.jpg"));
    // This compares the byte vectors alone, so the computed picture has to be top-down with R,G,B
    // order, as importLossless returns it.
    EXPECT_EQ(colour.bytes, samples::landscape(96, 64));

    // The CT-like slice spans the whole 12-bit range.
    Samples16 slice = decodeLosslessFull(samplePath("phantom-12bit-lossless.jpg"));
    EXPECT_EQ(slice.samples, samples::phantom(256, 256));
    // The equality above would also hold for a picture with a narrower range. These two lines make
    // sure that 0 and 4095 really occur in it.
    EXPECT_EQ(*std::min_element(slice.samples.begin(), slice.samples.end()), 0);
    EXPECT_EQ(*std::max_element(slice.samples.begin(), slice.samples.end()), 4095);
}

}  // namespace
}  // namespace host_test
