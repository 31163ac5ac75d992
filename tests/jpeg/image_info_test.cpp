// ZirConv_JPEG_ReadInfo_*: what the header says and what the imports write,
// over every input kind; where the input is left; truncated and hostile
// headers; refused arguments.
#include <gtest/gtest.h>
#include <jerror.h>
#include <jpeglib.h>

#include <cstring>
#include <string>
#include <vector>

#include "input_kinds.h"
#include "jpeg_test_support.h"
#include "support/failure_messages.h"
#include "support/memory_stream.h"
#include "support/test_files.h"

using namespace jpeg_test;
using zirconv_test::MemoryStream;
using zirconv_test::TempFile;

namespace {

// Every member filled with a pattern that no call leaves by chance.
ZirConvJpegInfo scribbledInfo() {
    // The size is set after the fill because the pattern would overwrite it, and the call refuses
    // a struct whose size is too small. A 32-bit member left alone reads 0xA5A5A5A5, which the
    // test of refused arguments looks for.
    ZirConvJpegInfo info;
    std::memset(&info, 0xA5, sizeof info);
    info.size = sizeof info;
    return info;
}

// The text starts as 'x' throughout, without a terminating zero, so an empty text after a
// successful call shows that the call wrote it. The size goes in last, after the fill.
ZirConvMessage scribbledMessage() {
    ZirConvMessage message;
    std::memset(&message, 'x', sizeof message);
    message.size = sizeof message;
    return message;
}

// One row of the header test. The components and colour space are those stored in the JPEG, not
// those of the decoded pixels; the bytes per pixel are taken from a libjpeg decode instead.
struct InfoCase {
    const char *name;
    Kind kind;
    int components;
    uint32_t colourSpace;
    bool progressive;
    std::vector<std::string> comments;
};

class JpegInfo : public ::testing::TestWithParam<InfoCase> {};

// The bytes per pixel are checked against what the import really writes: a
// buffer of exactly imageBytes, ending at a guard page, decodes with 1.
TEST_P(JpegInfo, TellsTheHeaderAndWhatTheImportWrites) {
    const InfoCase &c = GetParam();
    EncodeOptions options;
    options.kind = c.kind;
    options.progressive = c.progressive;
    options.comments = c.comments;
    // Neither 37 nor 11 is a multiple of the 8-pixel block, so a size rounded up to whole blocks
    // would show in the width, height or byte counts.
    const std::vector<uint8_t> jpeg = encodeWithLibjpeg(makePicture(37, 11, c.components), options);
    for (InputKind input : kAllInputKinds) {
        // Both structs are scribbled again for each input kind, so that a value left by the kind
        // before cannot pass for an answer of this one.
        ZirConvJpegInfo info = scribbledInfo();
        ZirConvMessage message = scribbledMessage();
        ASSERT_EQ(readInfoFrom(input, jpeg, info, message), ZIRCONV_OK) << inputKindName(input);
        EXPECT_STREQ(message.text, "");
        EXPECT_EQ(info.size, sizeof info);
        EXPECT_EQ(info.width, 37u);
        EXPECT_EQ(info.height, 11u);
        EXPECT_EQ(info.components, static_cast<uint32_t>(c.components));
        EXPECT_EQ(info.colourSpace, c.colourSpace);
        EXPECT_EQ(info.precision, 8u);
        EXPECT_EQ(info.progressive, c.progressive ? 1u : 0u);
        // This is a flag, not a count: the row with two comments expects 1 as well.
        EXPECT_EQ(info.hasComment, c.comments.empty() ? 0u : 1u);
        // Rows are packed without padding. At three bytes per pixel a row takes 37 * 3 = 111 bytes
        // and the image 11 * 111 = 1221.
        EXPECT_EQ(info.bytesPerRow, 37u * info.bytesPerPixel);
        EXPECT_EQ(info.imageBytes, 11u * info.bytesPerRow);
    }
    // This call also shows that the message argument may be null.
    ZirConvJpegInfo info = scribbledInfo();
    ASSERT_EQ(ZirConv_JPEG_ReadInfo_FromMemory(jpeg.data(), jpeg.size(), &info, nullptr),
              ZIRCONV_OK);
    // The expected value comes from what libjpeg hands out, since the pixel format of the output
    // need not have as many components as the file.
    EXPECT_EQ(info.bytesPerPixel, static_cast<uint32_t>(decodeWithLibjpeg(jpeg).components));
    const auto stride = static_cast<int32_t>(info.bytesPerRow);
    {
        // The stream import and the descriptor import each get a guarded buffer of their own, so a
        // write past the last row is caught for both.
        GuardedBuffer buffer(static_cast<size_t>(info.imageBytes));
        MemoryStream stream(jpeg);
        EXPECT_EQ(ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, stride, nullptr,
                                                 nullptr, nullptr),
                  1);
    }
    {
        GuardedBuffer buffer(static_cast<size_t>(info.imageBytes));
        TempFile file(jpeg);
        int fd = file.openForReading();
        EXPECT_EQ(ZirConv_JPEG_Import(fd, buffer.data(), 0, 0, stride, nullptr), 1);
        zirconv_test::closeHandle(fd);
    }
}

// The progressive row carries a comment with an empty body, which still counts as a comment. Names
// become part of the test names, so they are kept to letters and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JpegInfo,
    ::testing::Values(
        InfoCase{"grey", Kind::Gray, 1, ZIRCONV_JPEG_COLOUR_GREY, false, {}},
        InfoCase{"ycbcr", Kind::YCbCr, 3, ZIRCONV_JPEG_COLOUR_YCBCR, false, {"a comment"}},
        InfoCase{"rgb", Kind::RgbColourSpace, 3, ZIRCONV_JPEG_COLOUR_RGB, false, {}},
        InfoCase{"cmyk", Kind::Cmyk, 4, ZIRCONV_JPEG_COLOUR_CMYK, false, {"one", "two"}},
        InfoCase{"ycck", Kind::Ycck, 4, ZIRCONV_JPEG_COLOUR_YCCK, false, {}},
        InfoCase{"progressive", Kind::YCbCr, 3, ZIRCONV_JPEG_COLOUR_YCBCR, true, {""}}),
    [](const auto &info) { return std::string(info.param.name); });

// A host seeks to the data, reads the information and imports: the input is
// put back where it stood, so the import reads the same bytes.
TEST(JpegInfoPosition, DescriptorAndStreamArePutBack) {
    const std::vector<uint8_t> jpeg =
        encodeWithLibjpeg(makePicture(300, 200, 3), EncodeOptions{});  // several pieces
    std::vector<uint8_t> whole = jpeg;
    // The prefix makes the position matter: a read from the start of the file would meet 0xFF 0xFF
    // instead of the JPEG start marker.
    whole.insert(whole.begin(), 777, 0xFF);
    const Picture reference = decodeWithLibjpeg(jpeg);

    TempFile file(whole);
    int fd = file.openForReading();
    ASSERT_EQ(zirconv_test::seekHandle(fd, 777, 0), 777);
    ZirConvJpegInfo info = scribbledInfo();
    ASSERT_EQ(ZirConv_JPEG_ReadInfo_FromFile(fd, &info, nullptr), ZIRCONV_OK);
    // An offset of 0 from the current position moves nothing and returns where the descriptor
    // stands.
    EXPECT_EQ(zirconv_test::seekHandle(fd, 0, 1), 777);
    std::vector<uint8_t> buffer(static_cast<size_t>(info.imageBytes));
    EXPECT_EQ(ZirConv_JPEG_Import(fd, buffer.data(), 0, 0, static_cast<int32_t>(info.bytesPerRow),
                                  nullptr),
              1);
    zirconv_test::closeHandle(fd);
    // A row is 300 * 3 = 900 bytes. The flag is false for ZirConv_JPEG_Import, whereas the
    // comparisons for ZirConv_JPEG_Import2 and the stream import pass true.
    EXPECT_EQ(buffer, expectedBuffer(reference, false, 900, 0));

    MemoryStream stream(whole, 777);
    ASSERT_EQ(ZirConv_JPEG_ReadInfo_FromStream(&stream, &info, nullptr), ZIRCONV_OK);
    EXPECT_EQ(stream.pos, 777);
    // The callbacks work on the same stream object, so this second call finds the data only
    // because the first one went back to 777.
    ZirConvCStream callbacks = cStreamOver(stream);
    ASSERT_EQ(ZirConv_JPEG_ReadInfo_FromCStream(&callbacks, &info, nullptr), ZIRCONV_OK);
    EXPECT_EQ(stream.pos, 777);
}

// Without a seek callback the stream cannot be put back: it stays after the
// pieces read, which end before the image data.
TEST(JpegInfoPosition, CStreamWithoutSeekStaysAfterThePiecesRead) {
    const std::vector<uint8_t> jpeg = encodeWithLibjpeg(makePicture(300, 200, 3), EncodeOptions{});
    MemoryStream stream(jpeg);
    ZirConvCStream callbacks = cStreamOver(stream, false);
    ZirConvJpegInfo info = scribbledInfo();
    ASSERT_EQ(ZirConv_JPEG_ReadInfo_FromCStream(&callbacks, &info, nullptr), ZIRCONV_OK);
    // The headers of this image fit into the first piece of 4096 bytes, so exactly one piece has
    // been taken.
    EXPECT_EQ(stream.pos, 4096);
}

// One row of the failure test. The parameters are the numbers libjpeg puts into its message text,
// such as the two bytes found in place of the start marker; most rows need none and leave them
// out.
struct BadHeaderCase {
    const char *name;
    std::vector<uint8_t> data;
    ZirConvStatus status;
    int code;  // libjpeg's message, or -1 when the text is not checked
    std::vector<int> parameters = {};
};

// Gives the offset of the first segment with this marker, counted to its 0xFF byte; the marker
// code stands at offset + 1 and the segment body at offset + 4. A missing marker throws, because
// the callers use the result as an index without checking it.
size_t offsetOf(const std::vector<uint8_t> &jpeg, uint8_t marker) {
    for (const Segment &s : headerSegments(jpeg))
        if (s.marker == marker) return s.offset;
    throw std::runtime_error("marker not found");
}

// The length must not exceed the size of the data, as the end iterator is formed without a check.
std::vector<uint8_t> cut(const std::vector<uint8_t> &jpeg, size_t length) {
    return std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(length));
}

std::vector<BadHeaderCase> badHeaders() {
    const std::vector<uint8_t> jpeg = encodeWithLibjpeg(makePicture(40, 30, 3), EncodeOptions{});
    const size_t sof = offsetOf(jpeg, 0xC0);
    const size_t sos = offsetOf(jpeg, 0xDA);
    // SOF0 body: precision, height (2), width (2), component count, ...
    auto withSofByte = [&](size_t index, uint8_t value) {
        // The 4 skips the two marker bytes and the two length bytes. Index 4 is the low byte of
        // the width; with a width of 40 the high byte is 0 already, so clearing the low one makes
        // the width 0. Index 5 is the component count and index 0 the precision.
        std::vector<uint8_t> copy = jpeg;
        copy[sof + 4 + index] = value;
        return copy;
    };
    std::vector<uint8_t> lossless = jpeg;
    // Only the marker code changes, from baseline (SOF0) to lossless (SOF3); the frame header
    // behind it stays well formed, so the refusal is due to the kind of frame.
    lossless[sof + 1] = 0xC3;
    std::vector<uint8_t> hugeLength = cut(jpeg, sof);
    // The length field says 65535, which includes its own two bytes, so 65533 bytes of comment are
    // announced and a single one follows.
    hugeLength.insert(hugeLength.end(), {0xFF, 0xFE, 0xFF, 0xFF, 'x'});  // a comment past the end
    // A cut at sof + 6 keeps the marker, the length and two bytes of the frame header body. A cut
    // at an offset itself drops that segment whole. Rows with -1 leave the wording open and fix
    // the status only.
    return {
        {"empty", {}, ZIRCONV_DATA_ENDS_EARLY, JERR_INPUT_EMPTY},
        {"not_jpeg", {'G', 'I', 'F', '8', '9', 'a'}, ZIRCONV_NOT_JPEG, JERR_NO_SOI, {'G', 'I'}},
        {"soi_only", {0xFF, 0xD8}, ZIRCONV_DATA_ENDS_EARLY, JERR_NO_IMAGE},
        {"cut_in_frame_header", cut(jpeg, sof + 6), ZIRCONV_DATA_ENDS_EARLY, JERR_BAD_LENGTH},
        {"cut_before_scan", cut(jpeg, sos), ZIRCONV_DATA_ENDS_EARLY, JERR_SOF_NO_SOS},
        {"comment_longer_than_the_data", hugeLength, ZIRCONV_DATA_ENDS_EARLY, JERR_NO_IMAGE},
        {"zero_width", withSofByte(4, 0), ZIRCONV_CORRUPT_DATA, -1},
        {"no_components", withSofByte(5, 0), ZIRCONV_CORRUPT_DATA, -1},
        {"twelve_bits", withSofByte(0, 12), ZIRCONV_UNSUPPORTED, -1},
        {"lossless_frame", lossless, ZIRCONV_UNSUPPORTED, -1},
    };
}

class JpegInfoBadHeader : public ::testing::TestWithParam<BadHeaderCase> {};

TEST_P(JpegInfoBadHeader, FailsWithStatusAndLibjpegText) {
    const BadHeaderCase &c = GetParam();
    for (InputKind input : kAllInputKinds) {
        // Stands in as the message handler for the whole round, so that the last check can show
        // that neither the info call nor the decode reported through it; they put their text into
        // the message struct.
        MessageCapture handler;
        ZirConvJpegInfo info = scribbledInfo();
        ZirConvMessage message = scribbledMessage();
        EXPECT_EQ(readInfoFrom(input, c.data, info, message), c.status) << inputKindName(input);
        if (c.code >= 0) {
            EXPECT_EQ(message.text,
                      zirconv_test::failureMessage(c.status, libjpegMessage(c.code, c.parameters)))
                << inputKindName(input);
        }
        EXPECT_GT(std::strlen(message.text), 0u);
        // After a failure the struct is cleared apart from its size, so the comparison runs over
        // all its bytes against a zeroed struct with the size filled in.
        ZirConvJpegInfo zero{};
        zero.size = sizeof zero;
        EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0) << inputKindName(input);
        // What the info call refuses, the decode refuses the same way.
        std::vector<uint8_t> pixels(64 * 64 * 3);
        // The pixel buffer has room for 64 x 64 pixels, more than the 40 x 30 picture behind the
        // damaged headers needs, so a lack of space cannot be the reason for the refusal.
        ZirConvMessage decodeMessage = scribbledMessage();
        EXPECT_EQ(decodeFrom(input, c.data, pixels.data(), pixels.size(), 64 * 3, 0, nullptr,
                             decodeMessage),
                  c.status)
            << inputKindName(input);
        EXPECT_STREQ(decodeMessage.text, message.text) << inputKindName(input);
        EXPECT_TRUE(handler.messages().empty());
    }
}

// Turns two digits at a time into one byte, so "ffd8" gives 0xFF, 0xD8. A single digit left over
// at the end is dropped, and a pair that does not start with a digit makes stoi throw.
std::vector<uint8_t> bytesFromHex(const std::string &hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// A scan header cut before its last byte: libjpeg reads the headers with a
// warning, so the info call accepts what every decode decodes (a grey 8x8
// image, with warnings).
TEST(JpegInfoAndDecode, GiveOneAnswerForAScanHeaderCutShort) {
    const std::vector<uint8_t> jpeg = bytesFromHex(
        "ffd8ffee0000fffe0000fffe0001fffe0000ffdb004300080606070605080707070909080a0c140d0c0b0b"
        "0c1912130f141d1a1f1e1d321c1c20242e2720222c231c1cd8c4292c30313434341f27393d38323c2e33"
        "3432ffc0000b080008000801011100ffc4001f0000010501010101010100000000000000000102030405"
        "060708090a0bd9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f879faffda00080101000000");
    // Guards the literal above: digits lost or added while editing would change the size before
    // they change the meaning of the test.
    ASSERT_EQ(jpeg.size(), 164u);
    ZirConvJpegInfo info = scribbledInfo();
    ZirConvMessage message = scribbledMessage();
    EXPECT_EQ(ZirConv_JPEG_ReadInfo_FromMemory(jpeg.data(), jpeg.size(), &info, &message),
              ZIRCONV_OK)
        << message.text;
    EXPECT_EQ(info.width, 8u);
    EXPECT_EQ(info.height, 8u);
    std::vector<uint8_t> pixels(info.imageBytes);
    ZirConvJpegDecodeReport report{};
    report.size = sizeof report;
    EXPECT_EQ(ZirConv_JPEG_Decode_FromMemory(jpeg.data(), jpeg.size(), pixels.data(), pixels.size(),
                                             info.bytesPerRow, 0, nullptr, &report, nullptr),
              ZIRCONV_OK);
    // The damage has to surface as a warning in the report while the status stays ZIRCONV_OK.
    EXPECT_GT(report.warningCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(Data, JpegInfoBadHeader, ::testing::ValuesIn(badHeaders()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(JpegInfoArguments, RefusedBeforeTheInputIsRead) {
    const std::vector<uint8_t> jpeg = encodeWithLibjpeg(makePicture(8, 8, 3), EncodeOptions{});
    MemoryStream stream(jpeg);
    ZirConvJpegInfo info = scribbledInfo();
    ZirConvJpegInfo small = scribbledInfo();
    small.size = 8;
    // The two faulty callback structs are copies of a working one with a single member changed, so
    // that member alone can cause the refusal.
    ZirConvCStream noRead = cStreamOver(stream);
    noRead.read = nullptr;
    ZirConvCStream tooSmall = cStreamOver(stream);
    tooSmall.size = 4;
    // The calls run while the array is being initialised; the loop below only compares their
    // results. These names appear in failure texts alone and may therefore contain spaces.
    const struct {
        const char *name;
        ZirConvStatus status;
    } cases[] = {
        {"null info", ZirConv_JPEG_ReadInfo_FromStream(&stream, nullptr, nullptr)},
        {"small info", ZirConv_JPEG_ReadInfo_FromStream(&stream, &small, nullptr)},
        {"null stream", ZirConv_JPEG_ReadInfo_FromStream(nullptr, &info, nullptr)},
        {"descriptor -1", ZirConv_JPEG_ReadInfo_FromFile(-1, &info, nullptr)},
        {"null memory", ZirConv_JPEG_ReadInfo_FromMemory(nullptr, 10, &info, nullptr)},
        {"null C stream", ZirConv_JPEG_ReadInfo_FromCStream(nullptr, &info, nullptr)},
        {"C stream without read", ZirConv_JPEG_ReadInfo_FromCStream(&noRead, &info, nullptr)},
        {"small C stream", ZirConv_JPEG_ReadInfo_FromCStream(&tooSmall, &info, nullptr)},
    };
    for (const auto &c : cases) EXPECT_EQ(c.status, ZIRCONV_BAD_ARGUMENT) << c.name;
    // Covers the calls that were given this stream, directly or through the callbacks: an argument
    // check that came after a read would leave a count here.
    EXPECT_EQ(stream.readCalls, 0);
    EXPECT_EQ(small.width, 0xA5A5A5A5u);  // a struct too small is not written
}

// A stream that fails after the first piece: a read error, not the end.
TEST(JpegInfoReadError, StreamFailingAfterTheFirstPiece) {
    // The base class counts the reads. The first goes through and raises the count to 1; from then
    // on Read returns -1 without calling the base, so the count stays 1 and further reads fail
    // too.
    class FailingLater : public MemoryStream {
    public:
        using MemoryStream::MemoryStream;
        int32_t Read(void *buffer, uint32_t count) override {
            return readCalls == 1 ? -1 : MemoryStream::Read(buffer, count);
        }
    };
    EncodeOptions options;
    options.comments = {std::string(5000, 'c')};  // the header outgrows the first piece
    FailingLater stream(encodeWithLibjpeg(makePicture(8, 8, 3), options));
    ZirConvJpegInfo info = scribbledInfo();
    ZirConvMessage message = scribbledMessage();
    EXPECT_EQ(ZirConv_JPEG_ReadInfo_FromStream(&stream, &info, &message), ZIRCONV_IO_ERROR);
    // The text is the library's own and not one of libjpeg's messages, unlike the read error of an
    // import.
    EXPECT_EQ(message.text,
              zirconv_test::failureMessage(ZIRCONV_IO_ERROR, "the input could not be read"));
}

}  // namespace
