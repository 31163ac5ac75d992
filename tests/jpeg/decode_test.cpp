// ZirConv_JPEG_Decode_*: the import with a status, a checked buffer size and
// libjpeg's warnings reported instead of dropped.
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

using namespace jpeg_test;
using zirconv_test::MemoryStream;

namespace {

// Each byte starts as 0xA5, so a field the decode does not fill fails its check; comment, for one,
// would be a wild pointer and not null. The fill overwrites size, which is therefore set
// afterwards.
ZirConvJpegDecodeReport freshReport() {
    ZirConvJpegDecodeReport report;
    std::memset(&report, 0xA5, sizeof report);
    report.size = sizeof report;
    return report;
}

// Zeroed, so text is an empty string until a call writes to it, and a non-empty text proves that
// the call did.
ZirConvMessage freshMessage() {
    ZirConvMessage message{};
    message.size = sizeof message;
    return message;
}

std::vector<uint8_t> colourJpeg(int width, int height) {
    return encodeWithLibjpeg(makePicture(width, height, 3), EncodeOptions{});
}

// The same pixels as the version 1 imports, in both layouts and from every
// input; a buffer of exactly the size needed, with a padded stride.
TEST(JpegDecode, DeliversWhatTheImportsDeliver) {
    const std::vector<uint8_t> jpeg = colourJpeg(33, 17);
    const Picture reference = decodeWithLibjpeg(jpeg);
    const int32_t stride = 33 * 3 + 5;
    // Sixteen full strides and one bare row: 104 * 16 + 99 = 1763 bytes, 5 fewer than 17 strides.
    const size_t size = static_cast<size_t>(stride) * 16 + 33 * 3;
    for (InputKind input : kAllInputKinds) {
        for (bool bottomUp : {false, true}) {
            MessageCapture handler;
            GuardedBuffer buffer(size);
            // The same value that expectedBuffer puts into the padding, so the comparison also
            // shows that the 5 bytes between rows are left alone.
            std::memset(buffer.data(), 0x3C, size);
            ZirConvJpegDecodeReport report = freshReport();
            ZirConvMessage message = freshMessage();
            ASSERT_EQ(decodeFrom(input, jpeg, buffer.data(), size, stride,
                                 bottomUp ? ZIRCONV_JPEG_BOTTOM_UP_BGR : 0, &report, message),
                      ZIRCONV_OK)
                << inputKindName(input) << ": " << message.text;
            std::vector<uint8_t> expected = expectedBuffer(reference, bottomUp, stride, 0x3C);
            expected.resize(size);  // the last row's padding lies outside the buffer
            EXPECT_EQ(std::vector<uint8_t>(buffer.data(), buffer.data() + size), expected);
            EXPECT_EQ(report.width, 33u);
            EXPECT_EQ(report.height, 17u);
            EXPECT_EQ(report.bytesPerPixel, 3u);
            EXPECT_EQ(report.warningCount, 0u);
            EXPECT_STREQ(report.firstWarning, "");
            EXPECT_EQ(report.comment, nullptr);
            // Results travel in the report and the message here, so the message handler must stay
            // silent.
            EXPECT_TRUE(handler.messages().empty());
        }
    }
}

// A file cut inside its image data decodes as the imports decode it, and the
// report says libjpeg warned, with libjpeg's text.
TEST(JpegDecode, TruncatedDataCompletesWithAWarning) {
    const std::vector<uint8_t> jpeg = colourJpeg(200, 120);
    const std::vector<uint8_t> truncated(jpeg.begin(),
                                         jpeg.begin() + static_cast<long>(jpeg.size() / 2));
    // Decoded from the same cut bytes, so the part of the picture that libjpeg had to make up must
    // match too.
    const Picture reference = decodeWithLibjpeg(truncated);
    for (InputKind input : kAllInputKinds) {
        std::vector<uint8_t> buffer(600 * 120, 0);
        ZirConvJpegDecodeReport report = freshReport();
        ZirConvMessage message = freshMessage();
        ASSERT_EQ(
            decodeFrom(input, truncated, buffer.data(), buffer.size(), 600, 0, &report, message),
            ZIRCONV_OK);
        EXPECT_EQ(buffer, expectedBuffer(reference, false, 600, 0));
        EXPECT_GE(report.warningCount, 1u) << inputKindName(input);
        // There may be several warnings; the report keeps the text of the first, which must be the
        // premature end of the file.
        EXPECT_EQ(report.firstWarning, libjpegMessage(JWRN_JPEG_EOF)) << inputKindName(input);
    }
}

TEST(JpegDecode, CorruptDataInsideTheScanIsReported) {
    std::vector<uint8_t> jpeg = colourJpeg(64, 64);
    // A marker where entropy-coded data should be.
    const size_t middle = jpeg.size() / 2;
    // 0xFF 0xD3 is a restart marker. libjpeg takes no entropy-coded data past a marker, so it
    // warns and carries on, and the decode still ends with success.
    jpeg[middle] = 0xFF;
    jpeg[middle + 1] = 0xD3;
    std::vector<uint8_t> buffer(192 * 64);
    ZirConvJpegDecodeReport report = freshReport();
    ZirConvMessage message = freshMessage();
    ASSERT_EQ(
        decodeFrom(InputKind::Memory, jpeg, buffer.data(), buffer.size(), 192, 0, &report, message),
        ZIRCONV_OK);
    EXPECT_GE(report.warningCount, 1u);
    // Several libjpeg warnings begin with these words, and which one comes first depends on where
    // the marker lands, so only the common part is compared.
    EXPECT_NE(std::string(report.firstWarning).find("Corrupt JPEG data"), std::string::npos)
        << report.firstWarning;
}

struct RefusedCase {
    const char *name;
    // What the call is told, not what is allocated.
    size_t bufferSize;
    int32_t stride;
    uint32_t options;
    bool nullPixels;
    ZirConvStatus status;
};

// Nothing is written when the image does not fit or the arguments cannot be
// used; the message handler is never called.
TEST(JpegDecode, RefusesBuffersTheImageDoesNotFit) {
    const std::vector<uint8_t> jpeg = colourJpeg(20, 10);  // rows of 60 bytes
    const size_t exact = 60 * 10;
    // The first three need more than they are given: 600 bytes against 599, a row of 60 against a
    // stride of 59, and 64 * 9 + 60 = 636 against 600. The others are arguments that no image size
    // could make usable, and so have a different status.
    const RefusedCase cases[] = {
        {"one_byte_short", exact - 1, 60, 0, false, ZIRCONV_BUFFER_TOO_SMALL},
        {"stride_short_of_a_row", exact, 59, 0, false, ZIRCONV_BUFFER_TOO_SMALL},
        {"padded_stride_without_room", exact, 64, 0, false, ZIRCONV_BUFFER_TOO_SMALL},
        {"zero_stride", exact, 0, 0, false, ZIRCONV_BAD_ARGUMENT},
        {"negative_stride", exact, -60, 0, false, ZIRCONV_BAD_ARGUMENT},
        {"null_pixels", exact, 60, 0, true, ZIRCONV_BAD_ARGUMENT},
        {"unknown_option", exact, 60, 0x100, false, ZIRCONV_BAD_ARGUMENT},
    };
    for (const RefusedCase &c : cases) {
        for (InputKind input : kAllInputKinds) {
            MessageCapture handler;
            // 64 bytes more than the largest size claimed, so a write past the claimed end still
            // lands in the vector and shows up as a byte other than 0x77.
            std::vector<uint8_t> buffer(exact + 64, 0x77);
            ZirConvJpegDecodeReport report = freshReport();
            ZirConvMessage message = freshMessage();
            EXPECT_EQ(decodeFrom(input, jpeg, c.nullPixels ? nullptr : buffer.data(), c.bufferSize,
                                 c.stride, c.options, &report, message),
                      c.status)
                << c.name << ", " << inputKindName(input);
            EXPECT_GT(std::strlen(message.text), 0u) << c.name;
            EXPECT_EQ(buffer, std::vector<uint8_t>(exact + 64, 0x77)) << c.name;
            EXPECT_TRUE(handler.messages().empty()) << c.name;
        }
    }
    // The exact size is enough.
    std::vector<uint8_t> buffer(exact);
    ZirConvMessage message = freshMessage();
    // The null report also shows that a caller may do without one.
    EXPECT_EQ(decodeFrom(InputKind::Memory, jpeg, buffer.data(), exact, 60, 0, nullptr, message),
              ZIRCONV_OK);
}

TEST(JpegDecode, FailuresGiveStatusAndLibjpegText) {
    class FailingLater : public MemoryStream {
    public:
        using MemoryStream::MemoryStream;
        // Two reads succeed and the third fails. The base is not called on failure, so the count
        // stays at 2 and later reads fail as well.
        int32_t Read(void *buffer, uint32_t count) override {
            return readCalls == 2 ? -1 : MemoryStream::Read(buffer, count);
        }
    };
    const std::vector<uint8_t> jpeg = colourJpeg(300, 200);
    std::vector<uint8_t> buffer(900 * 200);
    MessageCapture handler;
    {
        FailingLater stream(jpeg);
        ZirConvJpegDecodeReport report = freshReport();
        ZirConvMessage message = freshMessage();
        EXPECT_EQ(
            ZirConv_JPEG_Decode_FromStream(&stream, buffer.data(), buffer.size(), 900,
                                           ZIRCONV_JPEG_KEEP_COMMENT, nullptr, &report, &message),
            ZIRCONV_IO_ERROR);
        EXPECT_EQ(message.text,
                  zirconv_test::failureMessage(ZIRCONV_IO_ERROR, "the input could not be read"));
        // Comments were asked for and the report began as 0xA5 bytes, so null here means that the
        // failed call cleared the pointer and left nothing to free.
        EXPECT_EQ(report.comment, nullptr);
    }
    const std::string text = "not an image";
    ZirConvMessage message = freshMessage();
    EXPECT_EQ(ZirConv_JPEG_Decode_FromMemory(text.data(), text.size(), buffer.data(), buffer.size(),
                                             900, 0, nullptr, nullptr, &message),
              ZIRCONV_NOT_JPEG);
    // The parameters of this libjpeg error are the first two bytes of the data, here n and o (0x6E
    // 0x6F), where a JPEG has 0xFF 0xD8.
    EXPECT_EQ(message.text, zirconv_test::failureMessage(ZIRCONV_NOT_JPEG,
                                                         libjpegMessage(JERR_NO_SOI, {'n', 'o'})));
    EXPECT_TRUE(handler.messages().empty());
}

TEST(JpegDecode, KeepsTheFirstCommentWhenAsked) {
    EncodeOptions options;
    options.comments = {"first", "second"};
    const std::vector<uint8_t> jpeg = encodeWithLibjpeg(makePicture(8, 8, 3), options);
    std::vector<uint8_t> buffer(24 * 8);
    for (uint32_t keep : {0u, ZIRCONV_JPEG_KEEP_COMMENT}) {
        ZirConvJpegDecodeReport report = freshReport();
        ZirConvMessage message = freshMessage();
        ASSERT_EQ(decodeFrom(InputKind::Stream, jpeg, buffer.data(), buffer.size(), 24, keep,
                             &report, message),
                  ZIRCONV_OK);
        if (keep) {
            ASSERT_NE(report.comment, nullptr);
            EXPECT_STREQ(report.comment, "first");
            EXPECT_EQ(report.commentLength, 5u);
        } else {
            EXPECT_EQ(report.comment, nullptr);
        }
        // The kept comment belongs to the caller. In the pass without the option this call is
        // given null.
        ZirConv_FreeComment(report.comment);
    }
}

TEST(JpegDecode, ReportTooSmallIsRefused) {
    const std::vector<uint8_t> jpeg = colourJpeg(8, 8);
    std::vector<uint8_t> buffer(24 * 8);
    ZirConvJpegDecodeReport report = freshReport();
    // Too short for the report's members, so the call is refused although file, buffer and stride
    // are right.
    report.size = 12;
    ZirConvMessage message = freshMessage();
    EXPECT_EQ(
        decodeFrom(InputKind::Memory, jpeg, buffer.data(), buffer.size(), 24, 0, &report, message),
        ZIRCONV_BAD_ARGUMENT);
}

}  // namespace

namespace {

// The checked decode reports each value once, increasing, and 100 at the end,
// where the version 1 import repeats values and stops short of 100.
TEST(JpegDecode, ReportsEachProgressValueOnceAndFullAtTheEnd) {
    // More than 100 rows, so that whole percentages must repeat in the import's list.
    const int rows = 250;
    const std::vector<uint8_t> jpeg = colourJpeg(8, rows);
    std::vector<uint8_t> buffer(8 * 3 * rows);
    // The log is shared by the tests, so older values have to go first.
    ProgressLog::values.clear();
    ASSERT_EQ(ZirConv_JPEG_Decode_FromMemory(jpeg.data(), jpeg.size(), buffer.data(), buffer.size(),
                                             8 * 3, 0, ProgressLog::record, nullptr, nullptr),
              ZIRCONV_OK);
    std::vector<int32_t> expected;
    // Keeps a value only when it is above the last one kept: 0, 0, 1, 1, 2 becomes 0, 1, 2.
    for (int32_t value : expectedProgress(rows)) {
        if (expected.empty() || value > expected.back()) expected.push_back(value);
    }
    if (expected.back() != 100) expected.push_back(100);
    EXPECT_EQ(ProgressLog::values, expected);
}

}  // namespace
