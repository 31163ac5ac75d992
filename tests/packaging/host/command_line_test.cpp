// How zirconv-convert talks to its user: help, usage errors, failures and
// progress.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "run_program.h"
#include "support/test_files.h"

namespace host_test {
namespace {

bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST(CommandLine, HelpDescribesUsageAndSucceeds) {
    ProgramResult run = runConvert({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Usage:"), std::string::npos);
    EXPECT_NE(run.out.find("--quality"), std::string::npos);
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"only-one-file.jpg"},
        {"--quality", "0", "in.jpg", "out.jpg"},
        {"--quality", "abc", "in.jpg", "out.jpg"},
        {"--io", "carrier-pigeon", "in.jpg", "out.tif"},
        {"--no-such-option", "in.jpg", "out.tif"},
        {"in.jpg", "out.png"},  // format not told by the name
    };
    for (const auto &arguments : cases) {
        ProgramResult run = runConvert(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
}

TEST(CommandLine, FailuresSayWhyAndLeaveNoOutput) {
    zirconv_test::TempFile text(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, "notes.txt");
    // A scan header whose length is impossible is fatal to the decoder (a
    // merely truncated JPEG is not: libjpeg pads it with grey and warns).
    std::vector<uint8_t> jpeg = zirconv_test::readFile(samplePath("landscape.jpg"));
    for (size_t i = 0; i + 3 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            jpeg[i + 2] = 0;
            jpeg[i + 3] = 2;
            break;
        }
    }
    zirconv_test::TempFile damaged(jpeg, "damaged.jpg");
    std::vector<uint8_t> lossless = zirconv_test::readFile(samplePath("rings-12bit-lossless.jpg"));
    lossless.resize(lossless.size() / 2);
    zirconv_test::TempFile truncatedLossless(lossless, "truncated-lossless.jpg");

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    zirconv_test::TempFile output("out.tif");
    const std::vector<Case> cases = {
        {{"/no/such/file.jpg", output.path()}, "cannot open /no/such/file.jpg"},
        {{text.path(), output.path()}, "neither a JPEG nor a TIFF"},
        {{damaged.path(), output.path()}, "cannot decode JPEG " + damaged.path() + ": "},
        {{truncatedLossless.path(), output.path()}, "cannot decode lossless JPEG"},
        {{"--page", "4", samplePath("pages.tif"), output.path()}, "has 3 pages, not 4"},
        {{"--library", "/no/such/libzirconv.so", samplePath("landscape.jpg"), output.path()},
         "cannot load /no/such/libzirconv.so"},
        {{samplePath("landscape.jpg"), "/no/such/dir/out.tif"}, "/no/such/dir/out.tif"},
    };
    for (const Case &c : cases) {
        ProgramResult run = runConvert(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(exists(output.path())) << c.message;
    }
}

TEST(CommandLine, FailedReadLeavesAnExistingOutputAlone) {
    // Nothing has been written when the input cannot be read: a file already
    // at the output path, the input itself included, is the user's and stays.
    const std::vector<uint8_t> earlier{'k', 'e', 'e', 'p'};
    zirconv_test::TempFile output(earlier, "earlier.tif");
    zirconv_test::TempFile input(earlier, "not-an-image.tif");
    const std::vector<std::vector<std::string>> cases = {
        {"/no/such/file.jpg", output.path()},
        {"--page", "4", samplePath("pages.tif"), output.path()},
        {input.path(), input.path()},
    };
    for (const auto &arguments : cases) {
        ProgramResult run = runConvert(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(zirconv_test::readFile(output.path()), earlier) << run.err;
        EXPECT_EQ(zirconv_test::readFile(input.path()), earlier) << run.err;
    }
}

TEST(CommandLine, ImageThatDoesNotFitInMemoryIsAnErrorNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot start under a small address-space limit";
#else
    // A frame header of 16384 x 16384 colour pixels: 768 MiB of buffer, more
    // than the address-space limit below leaves the program.
    // The headers are complete up to the scan header: the size comes from
    // the library's header reader, which wants to see the first scan.
    const std::vector<uint8_t> header = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x40, 0x00, 0x40,
                                         0x00, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11,
                                         0x00, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11,
                                         0x03, 0x11, 0x00, 0x3F, 0x00, 0xFF, 0xD9};
    zirconv_test::TempFile input(header, "huge.jpg");
    zirconv_test::TempFile output("out.tif");
    zirconv_test::TempFile err("stderr.txt");
    std::string command = std::string("ulimit -v 400000 && exec '") + ZIRCONV_CONVERT_PROGRAM +
                          "' -q '" + input.path() + "' '" + output.path() + "' 2>'" + err.path() +
                          "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::vector<uint8_t> said = zirconv_test::readFile(err.path());
    EXPECT_NE(std::string(said.begin(), said.end()).find("not enough memory"), std::string::npos);
    EXPECT_FALSE(exists(output.path()));
#endif
}

// libjpeg completes a truncated JPEG with grey rows and a warning: the
// conversion succeeds, and the user is told the picture is not all there.
TEST(CommandLine, TruncatedJpegConvertsWithAWarning) {
    std::vector<uint8_t> jpeg = zirconv_test::readFile(samplePath("landscape.jpg"));
    jpeg.resize(jpeg.size() * 3 / 5);
    zirconv_test::TempFile input(jpeg, "truncated.jpg");
    for (const char *io : {"stream", "file"}) {
        zirconv_test::TempFile output("out.tif");
        ProgramResult run = runConvert({"-q", "--io", io, input.path(), output.path()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("warning: " + input.path()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Premature end of JPEG file"), std::string::npos) << run.err;
        EXPECT_TRUE(exists(output.path()));
    }
    // An intact file gives no warning.
    zirconv_test::TempFile output("out.tif");
    ProgramResult run = runConvert({"-q", samplePath("landscape.jpg"), output.path()});
    EXPECT_EQ(run.err, "");
}

// A JPEG output that cannot be created: the reason, by name as by stream.
TEST(CommandLine, JpegOutputThatCannotBeCreatedSaysWhy) {
    for (const char *io : {"stream", "file"}) {
        ProgramResult run =
            runConvert({"-q", "--io", io, samplePath("pages.tif"), "/no/such/dir/out.jpg"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("/no/such/dir/out.jpg: No such file or directory"),
                  std::string::npos)
            << io << ": " << run.err;
    }
}

TEST(CommandLine, ProgressIsAPlainLineWhenNotOnATerminal) {
    zirconv_test::TempFile output("out.jpg");
    ProgramResult run = runConvert({samplePath("landscape.jpg"), output.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("reading " + samplePath("landscape.jpg") + ": 0% 10%"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("90% 100% done\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos);  // no bar redrawing into a file
    EXPECT_NE(run.out.find("-> " + output.path() + " (JPEG)"), std::string::npos) << run.out;
}

TEST(CommandLine, QuietSaysNothing) {
    zirconv_test::TempFile output("out.jpg");
    ProgramResult run = runConvert({"-q", samplePath("landscape.jpg"), output.path()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST(CommandLine, LoadsTheLibraryNamedByOption) {
    zirconv_test::TempFile output("out.tif");
    ProgramResult run = runConvert(
        {"-q", "--library", ZIRCONV_SHARED_LIBRARY, samplePath("landscape.jpg"), output.path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(exists(output.path()));
}

}  // namespace
}  // namespace host_test
