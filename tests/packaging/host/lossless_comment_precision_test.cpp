// zirconv-convert keeps a lossless JPEG's comment in whatever it writes, and
// a 16-bit TIFF of samples of fewer bits says how many bits they have, so
// that readers show the image's range and a conversion back keeps it.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "decoded_images.h"
#include "input_format.h"
#include "run_program.h"
#include "support/test_files.h"
#include "zirconv.h"

namespace host_test {
namespace {

const std::string kComment = "lossless sample comment";

// A small lossless JPEG written by the library's encoder, with a comment:
// 12-bit grey over the whole 12-bit range, or 8-bit colour.
struct LosslessFixture {
    // The precision and component count used for encoding; samples holds the exact input, so tests
    // can compare a converted file with it and not with a second decoding.
    int precision;
    int components;
    std::vector<uint16_t> samples;  // top-down, components side by side
    // Stays null until makeLossless has the encoded bytes. The fixture owns the file, so it must
    // outlive the program runs that read its path.
    std::unique_ptr<zirconv_test::TempFile> file;
};

// Fills the samples with a computed pattern, encodes them in memory and stores the bytes in a
// temporary file. The precision must be at most 16, as each value is kept in 16 bits.
LosslessFixture makeLossless(int precision, int components) {
    LosslessFixture fixture{precision, components, {}, nullptr};
    const int32_t width = 40, height = 30;
    // The largest value at this precision: 255 for 8 bits, 1023 for 10 and 4095 for 12.
    const uint32_t top = (1u << precision) - 1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                // The remainder keeps the pattern in range. At 12 bits, x = 39 and y = 29 give
                // 4407 + 1073 = 5480, which becomes 1384. The term with c makes the components of
                // a colour pixel differ.
                uint32_t v =
                    (uint32_t(x) * 113 + uint32_t(y) * 37 + uint32_t(c) * 1000) % (top + 1);
                if (x == 0 && y == 0) v = top;  // the range's ends are both there
                if (x == 1 && y == 0) v = 0;
                fixture.samples.push_back(static_cast<uint16_t>(v));
            }
        }
    }
    ZirConvLosslessEncodeOptions options{};
    options.size = sizeof options;
    // The comment is passed as pointer and length, and kComment outlives the call.
    options.comment = kComment.data();
    options.commentLength = static_cast<uint32_t>(kComment.size());
    // The largest fixture here, 40 x 30 with three components, has 7200 bytes of samples, so 65536
    // leaves ample room. The buffer is cut to the written length before it goes to the file.
    std::vector<uint8_t> bytes(1 << 16);
    size_t written = 0;
    // The row length is given in bytes: 40 pixels of three components at 2 bytes each make 240.
    // Even 8-bit images are handed over in 16-bit elements.
    ZirConvStatus status = ZirConv_LosslessJPEG_Encode_ToMemory(
        bytes.data(), bytes.size(), &written, fixture.samples.data(), 2, width, height, components,
        precision, width * components * 2, &options, nullptr);
    // An ASSERT cannot be used in a function that returns a value. After a failure here the test
    // continues with whatever was written.
    EXPECT_EQ(status, ZIRCONV_OK);
    bytes.resize(written);
    fixture.file = std::make_unique<zirconv_test::TempFile>(bytes, "comment-lossless.jpg");
    return fixture;
}

// The two flags tell an absent tag from one that is present with an empty text or the value 0.
struct TiffTags {
    bool hasDescription = false;
    std::string description;
    bool hasMaxSample = false;
    uint16_t maxSample = 0;
    uint16_t bitsPerSample = 0;
};

TiffTags readTiffTags(const std::string &path) {
    TiffTags tags;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    // The defaults describe a file without tags. Each TIFF case below expects a text or a maximum
    // value, so a file that cannot be opened fails its test.
    if (tif == nullptr) return tags;
    char *description = nullptr;
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) == 1 && description) {
        tags.hasDescription = true;
        tags.description = description;
    }
    // TIFFGetField reports this tag only when the file sets it and computes no default, so the
    // flag shows whether the program wrote it.
    tags.hasMaxSample = TIFFGetField(tif, TIFFTAG_MAXSAMPLEVALUE, &tags.maxSample) == 1;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &tags.bitsPerSample);
    TIFFClose(tif);
    return tags;
}

// Gives "(none)" when no comment is found, so that an empty comment, which gives "", stays
// distinct. The TIFF branch of the test uses the same marker for a missing description.
std::string commentOf(const std::string &jpegPath) {
    std::vector<uint8_t> bytes = zirconv_test::readFile(jpegPath);
    std::string comment;
    if (!convert::readJpegComment(bytes.data(), bytes.size(), comment)) return "(none)";
    return comment;
}

struct CommentCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    int precision;
    int components;
    // Inserted after "-q" and before the two file names.
    std::vector<std::string> options;
    const char *output;          // the file name tells the format
    std::string expectedText;    // comment or description; "(none)" for none
    uint16_t expectedMaxSample;  // 0: the tag is absent
};

// GoogleTest finds this overload through the argument's namespace and prints the name instead of
// the structure's raw bytes.
void PrintTo(const CommentCase &c, std::ostream *os) {
    *os << c.name;
}

class LosslessConversionKeeps : public testing::TestWithParam<CommentCase> {};

TEST_P(LosslessConversionKeeps, CommentAndPrecision) {
    const CommentCase &c = GetParam();
    // Encoded once and read by both io modes, so both start from the same file.
    LosslessFixture input = makeLossless(c.precision, c.components);
    for (const std::string io : {"stream", "file"}) {
        SCOPED_TRACE(io);
        zirconv_test::TempFile output(c.output);
        std::vector<std::string> arguments = {"--io", io, "-q"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(input.file->path());
        arguments.push_back(output.path());
        ProgramResult run = runConvert(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;

        const std::string out = c.output;
        // The last four characters of the name choose the checks, so an output name needs at least
        // four. Both ordinary and lossless JPEG end here with only the comment compared.
        if (out.substr(out.size() - 4) == ".jpg") {
            EXPECT_EQ(commentOf(output.path()), c.expectedText);
            continue;
        }
        TiffTags tags = readTiffTags(output.path());
        EXPECT_EQ(tags.hasDescription ? tags.description : "(none)", c.expectedText);
        // Checked in both directions: a tag that is missing where a value is expected fails, and
        // so does one written where 0 is given.
        EXPECT_EQ(tags.hasMaxSample, c.expectedMaxSample != 0);
        if (c.expectedMaxSample != 0) {
            EXPECT_EQ(tags.maxSample, c.expectedMaxSample);
        }
        // The 8-bit outputs are done at this point, with only their tags checked.
        if (tags.bitsPerSample != 16) continue;
        // The samples: as decoded, or scaled to the whole 16-bit range.
        Samples16 written = readTiffPage16(output.path());
        ASSERT_EQ(written.samples.size(), input.samples.size());
        // A 16-bit file without the tag is expected only from --full-range, so the absent maximum
        // tells which formula applies.
        const bool scaled = c.expectedMaxSample == 0;
        const uint32_t top = (1u << c.precision) - 1;
        for (size_t i = 0; i < input.samples.size(); ++i) {
            // Adding half of top rounds to the nearest value. At 12 bits, 0 stays 0, 2048 becomes
            // 32776 and 4095 becomes 65535. The product stays below 2^28 + 2^12, so 32 bits hold
            // it.
            const uint32_t expected =
                scaled ? (input.samples[i] * 65535u + top / 2) / top : input.samples[i];
            ASSERT_EQ(written.samples[i], expected) << "sample " << i;
        }
    }
}

// Only 16-bit output left at its own scale expects the maximum tag: 4095 for 12 bits and 1023 for
// 10. The 0 in the JPEG rows is not looked at, because the test moves on before the tag checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, LosslessConversionKeeps,
    testing::Values(
        CommentCase{"grey12_to_tiff16", 12, 1, {}, "out.tif", kComment, 4095},
        CommentCase{"grey12_to_tiff16_full_range", 12, 1, {"--full-range"}, "out.tif", kComment, 0},
        CommentCase{"grey12_to_tiff16_comment_given",
                    12,
                    1,
                    {"--comment", "given"},
                    "out.tif",
                    "given",
                    4095},
        CommentCase{"grey12_to_tiff16_comment_dropped",
                    12,
                    1,
                    {"--comment", ""},
                    "out.tif",
                    "(none)",
                    4095},
        CommentCase{"rgb10_to_tiff16", 10, 3, {}, "out.tif", kComment, 1023},
        CommentCase{"grey12_to_legacy_tiff8", 12, 1, {"--legacy-8bit"}, "out.tif", kComment, 0},
        CommentCase{"grey12_to_legacy_tiff8_full_range",
                    12,
                    1,
                    {"--legacy-8bit", "--full-range"},
                    "out.tif",
                    kComment,
                    0},
        CommentCase{"colour8_to_tiff8", 8, 3, {}, "out.tif", kComment, 0},
        CommentCase{"grey12_to_jpeg", 12, 1, {}, "out.jpg", kComment, 0},
        CommentCase{"colour8_to_jpeg", 8, 3, {}, "out.jpg", kComment, 0},
        CommentCase{"grey12_to_lossless", 12, 1, {"--lossless"}, "out.jpg", kComment, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Lossless JPEG -> 16-bit TIFF -> lossless JPEG: the maximum sample value
// brings the 12 bits back, so the second file is the first image at its
// own precision, comment included.
TEST(LosslessThroughTiff, KeepsPrecisionSamplesAndComment) {
    LosslessFixture input = makeLossless(12, 1);
    zirconv_test::TempFile tiff("middle.tif"), back("back.jpg");
    ProgramResult run = runConvert({"-q", input.file->path(), tiff.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The second run gets only the TIFF, so whatever it knows about precision and comment has to
    // come from that file.
    run = runConvert({"-q", "--lossless=4", tiff.path(), back.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<uint8_t> bytes = zirconv_test::readFile(back.path());
    ZirConvLosslessInfo info{};
    info.size = sizeof info;
    ASSERT_EQ(ZirConv_LosslessJPEG_ReadInfo_FromMemory(bytes.data(), bytes.size(), &info, nullptr),
              ZIRCONV_OK);
    EXPECT_EQ(info.precision, 12);
    // The samples are compared with the values that were encoded at the start, so an error made
    // the same way in both directions of reading a file is not hidden by comparing two decodings.
    EXPECT_EQ(decodeLosslessFull(back.path()).samples, input.samples);
    EXPECT_EQ(commentOf(back.path()), kComment);
}

// The program's own reading of a JPEG's comment, on hand-made headers.
struct HeaderCase {
    const char *name;
    std::vector<uint8_t> bytes;
    // When false, the comment field is not compared and can be left empty.
    bool found;
    std::string comment;
};

void PrintTo(const HeaderCase &c, std::ostream *os) {
    *os << c.name;
}

class JpegCommentReader : public testing::TestWithParam<HeaderCase> {};

TEST_P(JpegCommentReader, FindsTheFirstCommentBeforeTheScan) {
    const HeaderCase &c = GetParam();
    // A starting text that no case expects. The empty_comment case passes only if the reader
    // really clears the string.
    std::string comment = "untouched";
    EXPECT_EQ(convert::readJpegComment(c.bytes.data(), c.bytes.size(), comment), c.found);
    // After a failed search nothing is expected of the string, so the reader is free to change it
    // or leave it.
    if (c.found) {
        EXPECT_EQ(comment, c.comment);
    }
}

// Its length field of 0x000B covers the 11 bytes that follow the marker. It must stay in step with
// them, since a reader uses it to step over the segment to a comment behind it.
const std::vector<uint8_t> kSof3 = {0xFF, 0xC3, 0x00, 0x0B, 8, 0, 1, 0, 1, 1, 1, 0x11, 0};

// Puts the parts one after another unchanged, so the cases can place the frame header before or
// after a comment.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A segment's length counts its own two bytes: 0x0004 leaves two characters, 0x0002 an empty
// comment. In the cut case 0x0009 announces seven characters but only two follow. In
// none_before_the_scan a comment does exist, but after the scan marker, where the search must have
// ended.
INSTANTIATE_TEST_SUITE_P(
    Cases, JpegCommentReader,
    testing::Values(
        HeaderCase{"before_the_frame",
                   join({{0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i'}, kSof3}), true, "hi"},
        HeaderCase{"after_the_frame", join({{0xFF, 0xD8}, kSof3, {0xFF, 0xFE, 0x00, 0x03, 'x'}}),
                   true, "x"},
        HeaderCase{"first_of_two",
                   join({{0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x03, 'a', 0xFF, 0xFE, 0x00, 0x03, 'b'}}),
                   true, "a"},
        HeaderCase{"empty_comment", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x02}, true, ""},
        HeaderCase{
            "fill_bytes_before_it", {0xFF, 0xD8, 0xFF, 0xFF, 0xFE, 0x00, 0x03, 'f'}, true, "f"},
        HeaderCase{
            "none_before_the_scan",
            join({{0xFF, 0xD8}, kSof3, {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xFE, 0x00, 0x03, 'l'}}),
            false, ""},
        HeaderCase{
            "cut_inside_the_comment", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x09, 'c', 'u'}, false, ""},
        HeaderCase{"not_a_jpeg", {0x00, 0xD8, 0xFF, 0xFE, 0x00, 0x03, 'n'}, false, ""}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host_test
