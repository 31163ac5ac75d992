// Import: progress reports, where the caller's handle or stream is left,
// failures with their messages, and the comment out-values.
#include <gtest/gtest.h>
#include <jerror.h>
#include <jpeglib.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstring>
#include <string>
#include <vector>

#include "jpeg_test_support.h"
#include "support/memory_stream.h"
#include "support/test_files.h"

using namespace jpeg_test;
using zirconv_test::MemoryStream;
using zirconv_test::TempFile;

namespace {

// Encodes a three-component picture with the default options, so that the tests below differ only
// in size and comments.
std::vector<uint8_t> colourJpeg(int width, int height, std::vector<std::string> comments = {}) {
    EncodeOptions options;
    options.comments = std::move(comments);
    return encodeWithLibjpeg(makePicture(width, height, 3), options);
}

// The offset is that of the marker's 0xFF byte, so cutting the data there removes the marker as
// well. It throws when the marker is absent, since callers use the result unchecked to build
// iterators.
size_t offsetOfMarker(const std::vector<uint8_t> &jpeg, uint8_t marker) {
    for (const Segment &s : headerSegments(jpeg))
        if (s.marker == marker) return s.offset;
    throw std::runtime_error("marker not found");
}

// The first vector is taken by value and extended, so the caller's data stays as it was and calls
// can be nested.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------- progress

class ImportProgress : public ::testing::TestWithParam<int> {};

// A row of 8 pixels takes 24 bytes. The log is static and shared by all tests, so it has to be
// emptied before the import; otherwise reports from an earlier test would be compared too.
TEST_P(ImportProgress, OneReportBeforeEachRowRoundedToNearest) {
    const int rows = GetParam();
    const std::vector<uint8_t> jpeg = colourJpeg(8, rows);
    std::vector<uint8_t> buffer(static_cast<size_t>(24) * rows);
    MemoryStream stream(jpeg);
    ProgressLog::values.clear();
    ASSERT_EQ(ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 24, ProgressLog::record,
                                             nullptr, nullptr),
              1);
    EXPECT_EQ(ProgressLog::values, expectedProgress(rows));
}

// A height of 1 gives a single report, 3 needs rounding both ways, and above 100 rows the same
// percentage comes up more than once, because reports go by row and not by change of value.
INSTANTIATE_TEST_SUITE_P(Heights, ImportProgress, ::testing::Values(1, 3, 200, 201));

TEST(ImportProgressValues, ThreeRowsAndTwoHundredRows) {
    // The report before row i of n is 100 * i / n, rounded: 0, 33.3 and 66.7 become 0, 33 and 67.
    // This pins expectedProgress itself, which the test above relies on.
    EXPECT_EQ(expectedProgress(3), (std::vector<int32_t>{0, 33, 67}));
    const std::vector<int32_t> twoHundred = expectedProgress(200);
    EXPECT_EQ(twoHundred.front(), 0);
    // Row 198 of 200 gives exactly 99, while row 199 gives 99.5 and is rounded up to 100.
    EXPECT_EQ(twoHundred[198], 99);
    EXPECT_EQ(twoHundred.back(), 100);  // reported before the last row is read
}

// A progressive file holds several scans over the whole picture, yet the reports follow the rows
// handed out: three rows, three reports, however many scans are read for them.
TEST(ImportProgressValues, ProgressiveImageStillReportsEveryRow) {
    EncodeOptions options;
    options.progressive = true;
    const std::vector<uint8_t> jpeg = encodeWithLibjpeg(makePicture(16, 3, 3), options);
    std::vector<uint8_t> buffer(48 * 3);
    TempFile file(jpeg);
    int fd = file.openForReading();
    ProgressLog::values.clear();
    EXPECT_EQ(ZirConv_JPEG_Import(fd, buffer.data(), 0, 0, 48, ProgressLog::record), 1);
    zirconv_test::closeHandle(fd);
    EXPECT_EQ(ProgressLog::values, (std::vector<int32_t>{0, 33, 67}));
}

// A stride with no room in it places nothing, but the image is still read.
TEST(ImportStride, ZeroOrNegativeStrideWritesNothing) {
    const std::vector<uint8_t> jpeg = colourJpeg(16, 5);
    for (int32_t stride : {0, -48}) {
        std::vector<uint8_t> buffer(48 * 5, 0x3E);
        MemoryStream stream(jpeg);
        // Starting at the last row keeps the check meaningful for -48: five rows placed upwards
        // from here would land inside the buffer and change the 0x3E pattern, not memory outside
        // it.
        uint8_t *lastRow =
            buffer.data() + 48 * 4;  // where a host might point for a negative stride
        EXPECT_EQ(ZirConv_JPEG_Import_FromStream(&stream, lastRow, 0, 0, stride, nullptr, nullptr,
                                                 nullptr),
                  1);
        EXPECT_EQ(buffer, std::vector<uint8_t>(48 * 5, 0x3E));
    }
}

// ---------------------------------------------------------------- positions

TEST(ImportPosition, HandleInTheMiddleOfAFileIsReadFromThere) {
    const std::vector<uint8_t> jpeg = colourJpeg(30, 20);
    const std::vector<uint8_t> prefix(777, 0xFF);  // would be a broken JPEG if it were looked at
    TempFile file(concat(prefix, jpeg));
    int fd = file.openForReading();
    // The position set here is the only thing that tells the import where the JPEG starts, as no
    // offset is passed to it.
    ASSERT_EQ(zirconv_test::seekHandle(fd, static_cast<int32_t>(prefix.size()), 0), 777);
    std::vector<uint8_t> buffer(90 * 20, 0);
    EXPECT_EQ(ZirConv_JPEG_Import2(fd, buffer.data(), 0, 0, 90, nullptr, nullptr, nullptr), 1);
    zirconv_test::closeHandle(fd);
    EXPECT_EQ(buffer, expectedBuffer(decodeWithLibjpeg(jpeg), true, 90, 0));
}

TEST(ImportPosition, StreamInTheMiddleOfItsDataIsReadFromThere) {
    const std::vector<uint8_t> jpeg = colourJpeg(30, 20);
    const std::vector<uint8_t> prefix(333, 0x00);
    // The second constructor argument is the position the stream starts at, just behind the
    // prefix.
    MemoryStream stream(concat(prefix, jpeg), 333);
    std::vector<uint8_t> buffer(90 * 20, 0);
    EXPECT_EQ(
        ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 90, nullptr, nullptr, nullptr),
        1);
    EXPECT_EQ(buffer, expectedBuffer(decodeWithLibjpeg(jpeg), true, 90, 0));
}

// The decoder takes 4096-byte pieces, so the caller's handle is left after
// the last piece it took, even though the file goes on behind the data; a
// host's stream is left at the same place.
TEST(ImportPosition, HandleAndStreamStandAfterTheLastPieceTaken) {
    const std::vector<uint8_t> jpeg = colourJpeg(120, 90);
    // The data must take more than one piece, or the rounding up to whole pieces would not be put
    // to the test.
    ASSERT_GT(jpeg.size(), 4096u);
    const size_t start = 100;
    // The trailing bytes are far more than one piece, so the last read is filled completely and
    // the end position does not depend on the file size.
    const std::vector<uint8_t> trailing(50000, 0x5A);
    const std::vector<uint8_t> whole =
        concat(concat(std::vector<uint8_t>(start, 1), jpeg), trailing);
    // Rounds up to whole pieces. For example, 5000 bytes of JPEG need (5000 + 4095) / 4096 = 2
    // pieces, which puts the expected position at 100 + 8192 = 8292.
    const size_t pieces = (jpeg.size() + 4095) / 4096;
    const int32_t expected = static_cast<int32_t>(start + pieces * 4096);

    TempFile file(whole);
    int fd = file.openForReading();
    zirconv_test::seekHandle(fd, static_cast<int32_t>(start), 0);
    std::vector<uint8_t> buffer(360 * 90);
    ASSERT_EQ(ZirConv_JPEG_Import2(fd, buffer.data(), 0, 0, 360, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(zirconv_test::seekHandle(fd, 0, 1), expected);
    // The handle is still open and usable.
    uint8_t next = 0;
    EXPECT_EQ(zirconv_test::readHandle(fd, &next, 1), 1);
    zirconv_test::closeHandle(fd);

    MemoryStream stream(whole, static_cast<int32_t>(start));
    ASSERT_EQ(ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 360, nullptr, nullptr,
                                             nullptr),
              1);
    EXPECT_EQ(stream.pos, expected);
    // One read for each piece and none beyond: the import stops at the end marker and does not
    // read on to look for the end of the file.
    EXPECT_EQ(stream.readCalls, static_cast<int>(pieces));
}

// ---------------------------------------------------------------- failures

struct FailureCase {
    const char *name;
    std::vector<uint8_t> data;
    // The libjpeg message number and the values that go into its text; libjpegMessage builds the
    // expected wording from the two.
    int code;
    std::vector<int> parameters;
};

std::vector<FailureCase> failureCases() {
    const std::vector<uint8_t> jpeg = colourJpeg(40, 30);
    const size_t sos = offsetOfMarker(jpeg, 0xDA);
    const size_t sof = offsetOfMarker(jpeg, 0xC0);
    // Keeps everything in front of the frame header and closes it with an end marker, which leaves
    // a well-formed stream that holds no image.
    std::vector<uint8_t> tablesOnly(jpeg.begin(), jpeg.begin() + static_cast<long>(sof));
    tablesOnly.push_back(0xFF);
    tablesOnly.push_back(0xD9);
    const std::string text = "hello, this is not an image";
    // Data that stops before the frame header gives the same text as data with a proper end marker
    // there, because libjpeg treats a premature end like the end of the image. Once the frame
    // header has been read, the missing scan is reported instead.
    return {
        {"empty", {}, JERR_INPUT_EMPTY, {}},
        {"not_jpeg", std::vector<uint8_t>(text.begin(), text.end()), JERR_NO_SOI, {'h', 'e'}},
        {"cut_before_frame",
         std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(sof)),
         JERR_NO_IMAGE,
         {}},
        {"cut_before_scan",
         std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(sos)),
         JERR_SOF_NO_SOS,
         {}},
        {"tables_only", tablesOnly, JERR_NO_IMAGE, {}},
        {"soi_only", {0xFF, 0xD8}, JERR_NO_IMAGE, {}},
    };
}

class ImportFailure : public ::testing::TestWithParam<FailureCase> {};

// Runs each bad input through the stream import and the descriptor import. Both must return 0,
// show exactly one message with libjpeg's text and leave the pixel buffer as it was.
TEST_P(ImportFailure, ShowsLibjpegTextAndReturnsZero) {
    const FailureCase &c = GetParam();
    const std::string text = libjpegMessage(c.code, c.parameters);
    std::vector<uint8_t> buffer(120 * 30, 0x11);
    {
        MessageCapture messages;
        MemoryStream stream(c.data);
        char sentinel = 0;
        char *comment = &sentinel;  // must be cleared
        // Starts at a value no import would leave, so that the 0 below must have been written by
        // the call.
        int32_t length = 99;
        EXPECT_EQ(ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 40, 30, 120,
                                                 ProgressLog::record, &comment, &length),
                  0);
        EXPECT_EQ(comment, nullptr);
        EXPECT_EQ(length, 0);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].first, "JPEG error:");
        EXPECT_EQ(messages.messages()[0].second, text);
    }
    {
        MessageCapture messages;
        TempFile file(c.data);
        int fd = file.openForReading();
        EXPECT_EQ(ZirConv_JPEG_Import(fd, buffer.data(), 40, 30, 120, nullptr), 0);
        zirconv_test::closeHandle(fd);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].second, text);
    }
    // Checked after both imports, so it holds for the two of them: no row is placed before the
    // failure is known.
    EXPECT_EQ(buffer, std::vector<uint8_t>(120 * 30, 0x11));
}

INSTANTIATE_TEST_SUITE_P(Data, ImportFailure, ::testing::ValuesIn(failureCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The imports do not treat -1 as a bad argument, as ZirConv_JPEG_ReadInfo_FromFile does. They go
// on as if the file had no bytes and show libjpeg's text for empty input, once per call.
TEST(ImportFailureHandle, MinusOneReadsAsAnEmptyStream) {
    std::vector<uint8_t> buffer(16);
    for (int variant = 0; variant < 2; ++variant) {
        MessageCapture messages;
        int32_t result = variant == 0 ? ZirConv_JPEG_Import(-1, buffer.data(), 0, 0, 3, nullptr)
                                      : ZirConv_JPEG_Import2(-1, buffer.data(), 0, 0, 3, nullptr,
                                                             nullptr, nullptr);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0],
                  std::make_pair(std::string("JPEG error:"), libjpegMessage(JERR_INPUT_EMPTY)));
    }
}

// A null stream is turned down before any work is done. That is why the comment and length cells
// keep their values here, while a failure during reading clears them.
TEST(ImportFailureStream, NullStreamFailsSilentlyAndLeavesOutValues) {
    MessageCapture messages;
    uint8_t buffer[4] = {1, 2, 3, 4};
    char marker = 'x';
    char *comment = &marker;
    int32_t length = 77;
    ProgressLog::values.clear();
    EXPECT_EQ(ZirConv_JPEG_Import_FromStream(nullptr, buffer, 0, 0, 4, ProgressLog::record,
                                             &comment, &length),
              0);
    EXPECT_EQ(comment, &marker);
    EXPECT_EQ(length, 77);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(ProgressLog::values.empty());
}

// Data that breaks off inside the image data is finished by libjpeg's rules
// for a premature end: no message, result 1, and the rows libjpeg makes of it.
TEST(ImportTruncated, InsideImageDataGivesLibjpegsRows) {
    const std::vector<uint8_t> jpeg = colourJpeg(200, 120);
    const size_t sos = offsetOfMarker(jpeg, 0xDA);
    // The first cut falls shortly behind the scan header, which takes 14 bytes for three
    // components, the second in the middle of the image data. The third removes just the two bytes
    // of the end marker.
    for (size_t cut : {sos + 40, (sos + jpeg.size()) / 2, jpeg.size() - 2}) {
        const std::vector<uint8_t> truncated(jpeg.begin(), jpeg.begin() + static_cast<long>(cut));
        // The reference is decoded from the same truncated bytes, so the rows that libjpeg fills
        // in for the missing data are part of the comparison.
        const Picture reference = decodeWithLibjpeg(truncated);
        MessageCapture messages;
        MemoryStream stream(truncated);
        std::vector<uint8_t> buffer(600 * 120, 0);
        EXPECT_EQ(ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 600, nullptr,
                                                 nullptr, nullptr),
                  1);
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_EQ(buffer, expectedBuffer(reference, true, 600, 0)) << "cut at " << cut;
    }
}

// A stream that answers one read, the lieOnCall-th, with `lie`: -1 (a read
// error) or a count it cannot have delivered (below -1 or above what was
// asked).
class LyingStream : public MemoryStream {
public:
    LyingStream(std::vector<uint8_t> bytes, int lieOnCall, int32_t lie)
        : MemoryStream(std::move(bytes)), lieOnCall_(lieOnCall), lie_(lie) {}
    // The real read comes first: it fills the buffer, moves the position and raises the count, so
    // calls are numbered from 1. Only the returned number is replaced, and only for the chosen
    // call.
    int32_t Read(void *buffer, uint32_t count) override {
        int32_t result = MemoryStream::Read(buffer, count);
        return readCalls == lieOnCall_ ? lie_ : result;
    }

private:
    int lieOnCall_;
    int32_t lie_;
};

// On the first read such an answer is an empty input; later it is a read
// error: the import fails with libjpeg's read-error text instead of handing
// over the image with the rest grey.
TEST(ImportBadReadResult, FirstReadIsEmptyInputLaterOnesAreReadErrors) {
    const std::vector<uint8_t> jpeg = colourJpeg(300, 200);
    // With more than three pieces of data, the third read still takes place, so each of the calls
    // chosen below is really reached.
    ASSERT_GT(jpeg.size(), 3 * 4096u);
    // A piece is 4096 bytes, so 4097 is the smallest count that is too large and 0x7FFFFFFF the
    // largest an int32_t can hold. The values below -1 are neither a count nor the usual error
    // result.
    for (int32_t lie : {-1, -2, -1000, 4097, 0x7FFFFFFF}) {
        for (int call : {1, 2, 3}) {
            MessageCapture messages;
            LyingStream stream(jpeg, call, lie);
            std::vector<uint8_t> buffer(900 * 200);
            EXPECT_EQ(ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 900, nullptr,
                                                     nullptr, nullptr),
                      0)
                << "lie " << lie << " on read " << call;
            // ASSERT is needed here because the next check takes element 0, which does not exist
            // when no message was shown.
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_EQ(messages.messages()[0].second,
                      libjpegMessage(call == 1 ? JERR_INPUT_EMPTY : JERR_FILE_READ))
                << "lie " << lie << " on read " << call;
        }
    }
}

// A descriptor whose read fails after the first piece: a non-blocking pipe
// that holds only the start of the image reports "try again" (-1) once it is
// empty, while its writing end is still open.
TEST(ImportBadReadResult, DescriptorReadErrorFails) {
#if defined(_WIN32)
    GTEST_SKIP() << "needs a non-blocking POSIX pipe (pipe, fcntl) to make a read fail part-way";
#else
    const std::vector<uint8_t> jpeg = colourJpeg(300, 200);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Without O_NONBLOCK the import would wait for ever on the empty pipe, since the writing end
    // stays open in this same process.
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    const size_t part = 5000;
    // Nothing reads from the pipe yet and the writing end blocks, so the part has to fit into the
    // pipe's own buffer. Its 5000 bytes make one full piece of 4096 and a short one of 904 before
    // the pipe is empty.
    ASSERT_EQ(write(ends[1], jpeg.data(), part), static_cast<ssize_t>(part));
    MessageCapture messages;
    std::vector<uint8_t> buffer(900 * 200);
    EXPECT_EQ(ZirConv_JPEG_Import2(ends[0], buffer.data(), 0, 0, 900, nullptr, nullptr, nullptr),
              0);
    // The writing end may be closed only after the import. Closed before, the empty pipe would
    // report its end (0) and the import would take the data for a truncated file.
    close(ends[0]);
    close(ends[1]);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].second, libjpegMessage(JERR_FILE_READ));
#endif
}

// The end of the data (0) after the first piece stays a truncated file: the
// rows libjpeg makes of it and 1.
TEST(ImportBadReadResult, EndAfterTheFirstPieceIsATruncatedFile) {
    const std::vector<uint8_t> jpeg = colourJpeg(300, 200);
    // Exactly one piece, so the first read is full and the second returns 0. That differs from the
    // failing reads above only in the result of the second read: 0 instead of -1.
    const std::vector<uint8_t> firstPiece(jpeg.begin(), jpeg.begin() + 4096);
    MessageCapture messages;
    MemoryStream stream(firstPiece);
    std::vector<uint8_t> buffer(900 * 200, 0);
    EXPECT_EQ(ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 900, nullptr, nullptr,
                                             nullptr),
              1);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(buffer, expectedBuffer(decodeWithLibjpeg(firstPiece), true, 900, 0));
}

// ---------------------------------------------------------------- comments

struct CommentCase {
    const char *name;
    std::vector<std::string> comments;
    // Kept apart from the expected text because an empty comment is still handed over, as a
    // non-null pointer with length 0; a file without a comment gives a null pointer.
    bool expectComment;
    std::string expected;
};

class ImportComment : public ::testing::TestWithParam<CommentCase> {};

TEST_P(ImportComment, FirstCommentIsHandedOverAsAZeroTerminatedCopy) {
    const CommentCase &c = GetParam();
    const std::vector<uint8_t> jpeg = colourJpeg(20, 10, c.comments);
    const Picture reference = decodeWithLibjpeg(jpeg);
    for (bool fromFile : {false, true}) {
        // Both cells start with values that are neither null nor a possible length, so the file
        // without a comment shows that the import clears them on success too.
        char *comment = reinterpret_cast<char *>(0x1);
        int32_t length = -5;
        std::vector<uint8_t> buffer(60 * 10, 0);
        int32_t result;
        if (fromFile) {
            TempFile file(jpeg);
            int fd = file.openForReading();
            result = ZirConv_JPEG_Import2(fd, buffer.data(), 0, 0, 60, nullptr, &comment, &length);
            zirconv_test::closeHandle(fd);
        } else {
            MemoryStream stream(jpeg);
            result = ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 60, nullptr,
                                                    &comment, &length);
        }
        ASSERT_EQ(result, 1);
        // Reading the comment must not disturb the decoding, so the pixels are compared for each
        // row of the table.
        EXPECT_EQ(buffer, expectedBuffer(reference, true, 60, 0));
        if (!c.expectComment) {
            EXPECT_EQ(comment, nullptr);
            EXPECT_EQ(length, 0);
            continue;
        }
        ASSERT_NE(comment, nullptr);
        ASSERT_EQ(length, static_cast<int32_t>(c.expected.size()));
        EXPECT_EQ(std::string(comment, static_cast<size_t>(length)), c.expected);
        // The terminator lies behind the counted length. The text may contain zero bytes itself,
        // so the length and not the terminator tells where it ends.
        EXPECT_EQ(comment[length], '\0');
        // The copy belongs to the caller after a successful import and has to go back through the
        // library's own function.
        ZirConv_FreeComment(comment);
    }
}

// Builds nine bytes, among them 0xFF 0xD9, which would be an end marker outside a comment, and a
// zero. The zero is appended separately because a string built from a literal stops at the first
// one. The last literal is split because "\xFFc" would be read as one longer hex escape.
std::string bytesWithFFAndZero() {
    std::string s = "a\xFF\xD9 b";
    s.push_back('\0');
    s += "\xFF\xFF"
         "c";
    return s;
}

// A segment length is at most 65535 and includes its own two bytes, which leaves 65533 for the
// longest comment. A body of 5000 bytes cannot fit into one 4096-byte piece, and skipping 9000
// takes more than two. An empty first comment wins over a later one with text.
INSTANTIATE_TEST_SUITE_P(
    Comments, ImportComment,
    ::testing::Values(
        CommentCase{"none", {}, false, ""},
        CommentCase{"one", {"made by a test"}, true, "made by a test"},
        CommentCase{"first_of_two", {"first", "second"}, true, "first"},
        CommentCase{"empty_body", {""}, true, ""},
        CommentCase{"empty_then_text", {"", "later"}, true, ""},
        CommentCase{"marker_and_zero_bytes", {bytesWithFFAndZero()}, true, bytesWithFFAndZero()},
        CommentCase{"longest", {std::string(65533, 'L')}, true, std::string(65533, 'L')},
        CommentCase{"spans_pieces", {std::string(5000, 'q'), "x"}, true, std::string(5000, 'q')},
        CommentCase{"later_empty_is_passed_over", {"a", ""}, true, "a"},
        CommentCase{
            "later_long_is_skipped_across_pieces", {"b", std::string(9000, 's')}, true, "b"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ImportCommentLength, LengthCellMayBeNull) {
    const std::vector<uint8_t> jpeg = colourJpeg(8, 8, {"note"});
    MemoryStream stream(jpeg);
    char *comment = nullptr;
    std::vector<uint8_t> buffer(24 * 8);
    ASSERT_EQ(ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 24, nullptr, &comment,
                                             nullptr),
              1);
    ASSERT_NE(comment, nullptr);
    // Without a length the caller depends on the terminating zero, which the string comparison
    // needs as well.
    EXPECT_STREQ(comment, "note");
    ZirConv_FreeComment(comment);
    // Freeing a null pointer is allowed, so a caller can free the cell without first asking
    // whether there was a comment.
    ZirConv_FreeComment(nullptr);
}

// The comment cell decides whether comment values are handed over at all. With a null comment cell
// the length keeps its 1234, although the file does contain a comment.
TEST(ImportCommentLength, NoCommentCellLeavesLengthCellAlone) {
    const std::vector<uint8_t> jpeg = colourJpeg(8, 8, {"note"});
    MemoryStream stream(jpeg);
    int32_t length = 1234;
    std::vector<uint8_t> buffer(24 * 8);
    ASSERT_EQ(
        ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 24, nullptr, nullptr, &length),
        1);
    EXPECT_EQ(length, 1234);
}

// A comment read before a failure is released again (LeakSanitizer checks
// that) and the cells are cleared.
TEST(ImportCommentFailure, CommentReadBeforeTheFailureIsNotKept) {
    // The cut at the frame header leaves the comment segment whole, so the failure is the missing
    // image and comes after the comment has been read.
    const std::vector<uint8_t> jpeg = colourJpeg(40, 30, {"kept only on success"});
    const std::vector<uint8_t> cut(jpeg.begin(),
                                   jpeg.begin() + static_cast<long>(offsetOfMarker(jpeg, 0xC0)));
    MessageCapture messages;
    MemoryStream stream(cut);
    char *comment = nullptr;
    int32_t length = 0;
    std::vector<uint8_t> buffer(120 * 30);
    EXPECT_EQ(ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 120, nullptr, &comment,
                                             &length),
              0);
    EXPECT_EQ(comment, nullptr);
    EXPECT_EQ(length, 0);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].second, libjpegMessage(JERR_NO_IMAGE));
}

// A comment that the data breaks off in: the copy is dropped with the failure.
TEST(ImportCommentFailure, DataEndingInsideTheCommentFails) {
    const std::vector<uint8_t> jpeg = colourJpeg(40, 30, {std::string(300, 'c')});
    const size_t com = offsetOfMarker(jpeg, 0xFE);
    // Four of the 100 bytes are the marker and the length, so 96 of the 300 comment bytes are
    // left. The length field still announces all 300, and the import fails instead of handing over
    // the shorter text.
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(com + 100));
    MessageCapture messages;
    MemoryStream stream(cut);
    char *comment = nullptr;
    int32_t length = 0;
    std::vector<uint8_t> buffer(120 * 30);
    EXPECT_EQ(ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 120, nullptr, &comment,
                                             &length),
              0);
    EXPECT_EQ(comment, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(messages.messages().size(), 1u);
}

}  // namespace
