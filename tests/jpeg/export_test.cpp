// Export: layouts, component counts, quality, comments, what reaches the
// stream and when, progress and failures.
#include <gtest/gtest.h>
#include <jerror.h>
#include <jpeglib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jpeg_test_support.h"
#include "support/memory_stream.h"
#include "support/test_files.h"

using namespace jpeg_test;
using zirconv_test::MemoryStream;
using zirconv_test::readFile;
using zirconv_test::TempFile;
using zirconv_test::writeFile;

namespace {

// `picture` as a bottom-up buffer, colour pixels as B,G,R.
std::vector<uint8_t> bottomUp(const Picture &picture, int32_t stride) {
    return expectedBuffer(picture, true, stride, 0);
}

// Exports a bottom-up buffer and returns the bytes. The result is checked with EXPECT, so a failed
// export marks the test but still returns whatever was written.
std::vector<uint8_t> exportToStream(const uint8_t *pixels, int32_t width, int32_t height,
                                    int32_t stride, int32_t quality = 75,
                                    const void *comment = nullptr, uint32_t commentLength = 0) {
    MemoryStream stream;
    EXPECT_EQ(ZirConv_JPEG_Export_ToStream(&stream, pixels, width, height, stride, quality, nullptr,
                                           comment, commentLength),
              1);
    return stream.data;
}

// Markers in file order with SOI first; the comment tests rely on these positions.
std::vector<uint8_t> segmentMarkers(const std::vector<uint8_t> &jpeg) {
    std::vector<uint8_t> markers;
    for (const Segment &s : headerSegments(jpeg)) markers.push_back(s.marker);
    return markers;
}

// Bodies of the DQT segments (0xDB), which let two files be compared by quality alone.
std::vector<std::vector<uint8_t>> quantisationTables(const std::vector<uint8_t> &jpeg) {
    std::vector<std::vector<uint8_t>> tables;
    for (const Segment &s : headerSegments(jpeg))
        if (s.marker == 0xDB) tables.push_back(s.body);
    return tables;
}

// ---------------------------------------------------------------- layouts

TEST(ExportLayout, TopDownAndBottomUpFilesAreIdenticalAndDecodeBack) {
    for (int components : {1, 3}) {
        const Picture picture = makePicture(53, 41, components, 7);
        // Three bytes of padding must not change the component count, which is stride / width in
        // whole numbers: 56 / 53 = 1 and 162 / 53 = 3.
        const int32_t stride = 53 * components + 3;
        // The two layouts get different padding, so equal files also show that no padding reaches
        // the output.
        std::vector<uint8_t> topDown = expectedBuffer(picture, false, stride, 0xEE);
        std::vector<uint8_t> bottomUpBuffer = expectedBuffer(picture, true, stride, 0x11);
        TempFile first("top.jpg"), second("bottom.jpg");
        ASSERT_EQ(
            ZirConv_JPEG_Export(first.path().c_str(), topDown.data(), 53, 41, stride, 80, nullptr),
            1);
        // Export takes its rows top-down, while Export2 and the stream export take them bottom-up.
        // The same picture given either way must produce the same file.
        ASSERT_EQ(ZirConv_JPEG_Export2(second.path().c_str(), bottomUpBuffer.data(), 53, 41, stride,
                                       80, nullptr, nullptr, 0),
                  1);
        const std::vector<uint8_t> file = readFile(first.path());
        EXPECT_EQ(file, readFile(second.path()));
        EXPECT_EQ(file, exportToStream(bottomUpBuffer.data(), 53, 41, stride, 80));

        // libjpeg's own decoder and the import agree on the result.
        const Picture decoded = decodeWithLibjpeg(file);
        EXPECT_EQ(decoded.components, components);
        // Starts as zeros and is compared with zero padding, so the import must leave the 3 bytes
        // after each row alone.
        std::vector<uint8_t> imported(static_cast<size_t>(stride) * 41, 0);
        int fd = first.openForReading();
        EXPECT_EQ(ZirConv_JPEG_Import(fd, imported.data(), 0, 0, stride, nullptr), 1);
        zirconv_test::closeHandle(fd);
        EXPECT_EQ(imported, expectedBuffer(decoded, false, stride, 0));
    }
}

// The component count comes from stride / width, and bytes of a row beyond
// width * components are never read: the padding of the buffer's last row is
// a page that faults when touched.
TEST(ExportLayout, PaddedColourRowsUseThreeComponentsAndSkipThePadding) {
    // 16 / 5 = 3 components; each row uses 15 bytes and leaves one of padding.
    const int width = 5, height = 9, stride = 16;
    const Picture picture = makePicture(width, height, 3, 3);
    const size_t size = static_cast<size_t>(stride) * height - 1;  // the very last byte is padding
    for (bool topDown : {true, false}) {
        std::vector<uint8_t> image = expectedBuffer(picture, !topDown, stride, 0xC3);
        GuardedBuffer guarded(size);
        // The full image has 16 * 9 = 144 bytes. Copying 143 leaves out the last padding byte,
        // which has no place in the guarded buffer.
        std::copy(image.begin(), image.begin() + static_cast<long>(size), guarded.data());
        MemoryStream stream;
        int32_t result;
        TempFile file("padded.jpg");
        if (topDown) {
            result = ZirConv_JPEG_Export(file.path().c_str(), guarded.data(), width, height, stride,
                                         90, nullptr);
            // Puts the file's bytes where the stream export leaves its own, so that the checks
            // below serve both layouts.
            stream.data = readFile(file.path());
        } else {
            result = ZirConv_JPEG_Export_ToStream(&stream, guarded.data(), width, height, stride,
                                                  90, nullptr, nullptr, 0);
        }
        ASSERT_EQ(result, 1);
        const Picture decoded = decodeWithLibjpeg(stream.data);
        EXPECT_EQ(decoded.components, 3);
        EXPECT_EQ(decoded.width, width);
        // Different padding bytes make no difference to the data.
        std::vector<uint8_t> otherPadding = expectedBuffer(picture, true, stride, 0x3C);
        // exportToStream needs a bottom-up buffer, so this comparison belongs to the bottom-up
        // pass. The pictures are equal and only the padding differs, 0x3C against 0xC3.
        if (!topDown) {
            EXPECT_EQ(stream.data, exportToStream(otherPadding.data(), width, height, stride, 90));
        }
    }
}

// The same division without padding: 24 / 24 = 1 and 72 / 24 = 3.
TEST(ExportLayout, StrideEqualToWidthIsGrayAndThreeTimesIsColour) {
    for (int components : {1, 3}) {
        const Picture picture = makePicture(24, 12, components);
        std::vector<uint8_t> pixels = bottomUp(picture, 24 * components);
        const Picture decoded =
            decodeWithLibjpeg(exportToStream(pixels.data(), 24, 12, 24 * components));
        EXPECT_EQ(decoded.components, components);
    }
}

// ---------------------------------------------------------------- failures

struct RefusedCase {
    // Becomes part of the gtest name, so it may hold only letters, digits and underscores and must
    // be unique in the table.
    const char *name;
    int32_t width, height, stride;
    // The libjpeg error whose text the export has to report.
    int code;
};

// The component count is stride / width. 8 / 2 = 4, 4 / 1 = 4 and 4 / 2 = 2 are neither gray nor
// colour. 7 / 8 = 0 leaves no components, which counts as an empty image, as do sizes of zero or
// below; a zero width has to be caught before it is used as a divisor. 70000 / 70000 = 1 would be
// a valid gray row, but it is wider than libjpeg allows.
const RefusedCase kRefusedCases[] = {
    {"colour_two_pixels_in_eight_bytes", 2, 4, 8, JERR_BAD_IN_COLORSPACE},
    {"gray_one_pixel_in_four_bytes", 1, 4, 4, JERR_BAD_IN_COLORSPACE},
    {"gray_two_pixels_in_four_bytes", 2, 4, 4, JERR_BAD_IN_COLORSPACE},
    {"height_zero", 8, 0, 24, JERR_EMPTY_IMAGE},
    {"stride_below_width", 8, 4, 7, JERR_EMPTY_IMAGE},
    {"negative_stride", 8, 4, -24, JERR_EMPTY_IMAGE},
    {"width_zero", 0, 4, 24, JERR_EMPTY_IMAGE},
    {"negative_width", -8, 4, 24, JERR_EMPTY_IMAGE},
    {"negative_height", 8, -4, 24, JERR_EMPTY_IMAGE},
    {"too_wide", 70000, 1, 70000, JERR_IMAGE_TOO_BIG},
};

class ExportRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ExportRefused, MessageAndZeroWithNothingWritten) {
    const RefusedCase &c = GetParam();
    std::vector<int> parameters;
    // This is the one error in the table whose text carries a number, the largest dimension
    // allowed.
    if (c.code == JERR_IMAGE_TOO_BIG) parameters.push_back(JPEG_MAX_DIMENSION);
    const std::string text = libjpegMessage(c.code, parameters);
    // Enough for the widest row in the table, 70000 bytes.
    std::vector<uint8_t> pixels(100000, 0x40);
    {
        MessageCapture messages;
        // Ten bytes are there already and the position is after them, so a header written before
        // the refusal would show up as growth.
        MemoryStream stream(std::vector<uint8_t>(10, 0xAB), 10);
        ProgressLog::values.clear();
        EXPECT_EQ(ZirConv_JPEG_Export_ToStream(&stream, pixels.data(), c.width, c.height, c.stride,
                                               75, ProgressLog::record, "c", 1),
                  0);
        EXPECT_TRUE(stream.writeSizes.empty());
        EXPECT_EQ(stream.data, std::vector<uint8_t>(10, 0xAB));
        // Not even the first 0 is reported, so the refusal comes before progress starts.
        EXPECT_TRUE(ProgressLog::values.empty());
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0], std::make_pair(std::string("JPEG error:"), text));
    }
    {
        // A new capture, so that the count of one message is for the file export alone.
        MessageCapture messages;
        TempFile file("refused.jpg");
        writeFile(file.path(), std::vector<uint8_t>(50, 1));  // truncated by the export
        EXPECT_EQ(ZirConv_JPEG_Export(file.path().c_str(), pixels.data(), c.width, c.height,
                                      c.stride, 75, nullptr),
                  0);
        // The earlier 50 bytes are gone although nothing was exported: a refused shape still costs
        // the caller the old contents of the file.
        EXPECT_TRUE(readFile(file.path()).empty());
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].second, text);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ExportRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The result 0 is the only sign of failure here, unlike a refused shape, which also sends a
// message to the handler.
TEST(ExportFailure, NullStreamFailsSilently) {
    MessageCapture messages;
    uint8_t pixels[12] = {};
    EXPECT_EQ(
        ZirConv_JPEG_Export_ToStream(nullptr, pixels, 2, 2, 6, 75, ProgressLog::record, nullptr, 0),
        0);
    EXPECT_TRUE(messages.messages().empty());
}

TEST(ExportFailure, FileThatCannotBeCreatedFailsSilently) {
    MessageCapture messages;
    TempFile dir("missing");
    // The directories in this path do not exist, so the file cannot be created.
    const std::string name = dir.path() + "/no/such/dir/out.jpg";
    uint8_t pixels[12] = {};
    EXPECT_EQ(ZirConv_JPEG_Export(name.c_str(), pixels, 2, 2, 6, 75, nullptr), 0);
    EXPECT_EQ(ZirConv_JPEG_Export2(name.c_str(), pixels, 2, 2, 6, 75, nullptr, "x", 1), 0);
    // A null name fails in the same way, with 0 and no message.
    EXPECT_EQ(ZirConv_JPEG_Export(nullptr, pixels, 2, 2, 6, 75, nullptr), 0);
    EXPECT_TRUE(messages.messages().empty());
    struct stat st;
    // Nothing may exist under the name afterwards, so the export has not made the directories
    // itself.
    EXPECT_NE(stat(name.c_str(), &st), 0);
}

// Names are used as given: nothing in them is expanded.
TEST(ExportFailure, FileNameIsTakenLiterally) {
#if defined(_WIN32)
    TempFile file("$HOME ~ %TEMP%.jpg");  // '*' cannot be part of a Windows file name
#else
    TempFile file("$HOME ~ *.jpg");
#endif
    uint8_t pixels[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(ZirConv_JPEG_Export(file.path().c_str(), pixels, 2, 2, 6, 75, nullptr), 1);
    // The file is read back under the very name that was passed, so an export that expanded it
    // would leave nothing here to decode.
    EXPECT_EQ(decodeWithLibjpeg(readFile(file.path())).width, 2);
}

// ---------------------------------------------------------------- quality

TEST(ExportQuality, OutOfRangeValuesAreClampedByLibjpeg) {
    const Picture picture = makePicture(16, 16, 3);
    std::vector<uint8_t> pixels = bottomUp(picture, 48);
    // The pixels and stride stay the same, so the tables can differ only through quality.
    auto tables = [&](int quality) {
        return quantisationTables(exportToStream(pixels.data(), 16, 16, 48, quality));
    };
    EXPECT_EQ(tables(0), tables(1));
    EXPECT_EQ(tables(-50), tables(1));
    EXPECT_EQ(tables(150), tables(100));
    // The comparisons above would be empty if quality made no difference.
    EXPECT_NE(tables(1), tables(2));
    // At 100 libjpeg makes each table entry 1. At 99 the largest luminance entry, 121, becomes
    // (121 * 2 + 50) / 100 = 2.
    EXPECT_NE(tables(100), tables(99));
}

// ---------------------------------------------------------------- comments

TEST(ExportComment, SegmentsForEachLength) {
    const Picture picture = makePicture(8, 8, 3);
    std::vector<uint8_t> pixels = bottomUp(picture, 24);
    // A segment's 16-bit length counts its own two bytes, so 65533 + 2 = 65535 is the most it can
    // state. One more character would need 65536.
    const std::string longest(65533, 'z');
    const std::string tooLong(65534, 'z');
    const std::string text = "hello\xFF\x00world";

    // The pointer decides whether there is a comment: an empty string gives an empty segment,
    // while null gives none even with a length of 10. The length then has to fit a segment. The
    // limit must hold for the length itself, since 0xFFFFFFFF + 2 wraps to 1 in 32 bits and would
    // look small enough.
    struct Case {
        const void *pointer;
        uint32_t length;
        bool written;
    } cases[] = {
        {nullptr, 0, false},
        {nullptr, 10, false},
        {"", 0, true},
        {text.data(), 12, true},
        {longest.data(), 65533, true},
        {tooLong.data(), 65534, false},
        {tooLong.data(), 0xFFFFFFFFu, false},
    };
    for (const Case &c : cases) {
        MessageCapture messages;
        // exportToStream expects the result 1, so a comment that does not fit is left out while
        // the picture is still written, and no message is sent.
        const std::vector<uint8_t> jpeg =
            exportToStream(pixels.data(), 8, 8, 24, 75, c.pointer, c.length);
        EXPECT_TRUE(messages.messages().empty());
        std::vector<Segment> segments = headerSegments(jpeg);
        std::vector<uint8_t> markers = segmentMarkers(jpeg);
        if (!c.written) {
            EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xFE), 0) << c.length;
            continue;
        }
        // SOI, the JFIF APP0, then the comment, before the tables and frame.
        ASSERT_GE(markers.size(), 4u);
        EXPECT_EQ(markers[0], 0xD8);
        EXPECT_EQ(markers[1], 0xE0);
        EXPECT_EQ(markers[2], 0xFE);
        EXPECT_EQ(markers[3], 0xDB);
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xFE), 1);
        const Segment &com = segments[2];
        // The segment's offset is that of the marker's 0xFF. Two marker bytes come first, then the
        // length with its high byte first; for 65533 characters it reads 0xFF 0xFF.
        EXPECT_EQ((jpeg[com.offset + 2] << 8) | jpeg[com.offset + 3],
                  static_cast<int>(c.length + 2));
        EXPECT_EQ(com.body,
                  std::vector<uint8_t>(static_cast<const uint8_t *>(c.pointer),
                                       static_cast<const uint8_t *>(c.pointer) + c.length));

        // And the import hands the same bytes back.
        MemoryStream stream(jpeg);
        char *comment = nullptr;
        int32_t length = 0;
        std::vector<uint8_t> back(24 * 8);
        ASSERT_EQ(ZirConv_JPEG_Import_FromStream(&stream, back.data(), 0, 0, 24, nullptr, &comment,
                                                 &length),
                  1);
        // Not null even for the empty comment, which tells it apart from a file that has none.
        ASSERT_NE(comment, nullptr);
        EXPECT_EQ(std::string(comment, static_cast<size_t>(length)),
                  std::string(static_cast<const char *>(c.pointer), c.length));
        // The import hands over the comment's memory, so each pass has to free its own.
        ZirConv_FreeComment(comment);
    }
}

TEST(ExportComment, Export2WritesTheCommentToo) {
    std::vector<uint8_t> pixels = bottomUp(makePicture(8, 8, 1), 8);
    TempFile file("comment.jpg");
    ASSERT_EQ(
        ZirConv_JPEG_Export2(file.path().c_str(), pixels.data(), 8, 8, 8, 75, nullptr, "abc", 3),
        1);
    const std::vector<uint8_t> jpeg = readFile(file.path());
    // A gray picture this time; the comment still comes straight after APP0.
    EXPECT_EQ(segmentMarkers(jpeg)[2], 0xFE);
    EXPECT_EQ(headerSegments(jpeg)[2].body, (std::vector<uint8_t>{'a', 'b', 'c'}));
}

// ---------------------------------------------------------------- writes

TEST(ExportWrites, WholePiecesAndOneShorterLastWrite) {
    const Picture picture = makePicture(300, 200, 3);
    std::vector<uint8_t> pixels = bottomUp(picture, 900);
    MemoryStream stream;
    ASSERT_EQ(ZirConv_JPEG_Export_ToStream(&stream, pixels.data(), 300, 200, 900, 90, nullptr,
                                           nullptr, 0),
              1);
    ASSERT_GT(stream.writeSizes.size(), 2u);
    // The checks below need a short last write. With a size that is an exact multiple of 4096
    // there would be none, and the remainder compared with it would be 0.
    ASSERT_NE(stream.data.size() % 4096, 0u);
    // Covers all writes but the last. Written as i + 1 < size(), the condition also holds good for
    // an empty vector, where size() - 1 would wrap.
    for (size_t i = 0; i + 1 < stream.writeSizes.size(); ++i)
        EXPECT_EQ(stream.writeSizes[i], 4096u);
    EXPECT_EQ(stream.writeSizes.back(), stream.data.size() % 4096);
    // The output goes straight through: no seek back to patch a header, no reading, and the stream
    // is left open for its owner.
    EXPECT_EQ(stream.seekCalls, 0);
    EXPECT_EQ(stream.closeCalls, 0);
    EXPECT_EQ(stream.readCalls, 0);
}

// A comment of the right length makes the data an exact number of pieces.
TEST(ExportWrites, ExactMultipleOfAPieceGetsNoFinalWrite) {
    const Picture picture = makePicture(300, 200, 3);
    std::vector<uint8_t> pixels = bottomUp(picture, 900);
    // Measures the export without a comment; the comment made below fills the gap up to the next
    // multiple.
    const size_t plain = exportToStream(pixels.data(), 300, 200, 900, 90).size();
    // Adds the comment segment's 4 bytes of marker and length, then rounds up to a multiple of
    // 4096. If plain were 10000, 14099 / 4096 = 3 would give a target of 12288 and a comment of
    // 2284 characters. The comment has at most 4095 characters, well within one segment.
    const size_t target = (plain + 4 + 4095) / 4096 * 4096;
    const std::string comment(target - plain - 4, 'm');
    MemoryStream stream;
    ASSERT_EQ(ZirConv_JPEG_Export_ToStream(&stream, pixels.data(), 300, 200, 900, 90, nullptr,
                                           comment.data(), static_cast<uint32_t>(comment.size())),
              1);
    ASSERT_EQ(stream.data.size(), target);
    // Full pieces and nothing else: no write of zero bytes follows the last one.
    EXPECT_EQ(stream.writeSizes, std::vector<uint32_t>(target / 4096, 4096u));
}

TEST(ExportWrites, FailedWriteStopsTheExport) {
    const Picture picture = makePicture(300, 200, 3);
    std::vector<uint8_t> pixels = bottomUp(picture, 900);
    // The whole pieces plus the short last one. This holds because the size is not a multiple of
    // 4096, which WholePiecesAndOneShorterLastWrite asserts for the same picture and quality.
    const size_t pieces = exportToStream(pixels.data(), 300, 200, 900, 90).size() / 4096 + 1;
    // The first write, a middle one and the short last one.
    for (int64_t failing : {int64_t{0}, int64_t{1}, static_cast<int64_t>(pieces - 1)}) {
        MessageCapture messages;
        MemoryStream stream;
        // Counted from zero, so 0 makes the very first write fail.
        stream.failWritesFrom = failing;
        EXPECT_EQ(ZirConv_JPEG_Export_ToStream(&stream, pixels.data(), 300, 200, 900, 90, nullptr,
                                               nullptr, 0),
                  0);
        // The failing write is logged as well and none comes after it. With failing 1 that makes
        // two writes, and the 4096 bytes of the first are kept.
        EXPECT_EQ(stream.writeSizes.size(), static_cast<size_t>(failing + 1));
        EXPECT_EQ(stream.data.size(), static_cast<size_t>(failing) * 4096);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0],
                  std::make_pair(std::string("JPEG error:"), libjpegMessage(JERR_FILE_WRITE)));
    }
}

TEST(ExportWrites, BytesBeforeTheStreamPositionAreLeftAlone) {
    const Picture picture = makePicture(40, 30, 3);
    std::vector<uint8_t> pixels = bottomUp(picture, 120);
    const std::vector<uint8_t> alone = exportToStream(pixels.data(), 40, 30, 120);
    std::vector<uint8_t> prefix(5000);
    // A changing pattern, so that moved or overwritten bytes are noticed.
    for (size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<uint8_t>(i * 13);
    MemoryStream stream(prefix, 5000);
    ASSERT_EQ(
        ZirConv_JPEG_Export_ToStream(&stream, pixels.data(), 40, 30, 120, 75, nullptr, nullptr, 0),
        1);
    EXPECT_EQ(std::vector<uint8_t>(stream.data.begin(), stream.data.begin() + 5000), prefix);
    // The same bytes as an export to an empty stream, so the output does not depend on where it
    // starts.
    EXPECT_EQ(std::vector<uint8_t>(stream.data.begin() + 5000, stream.data.end()), alone);
    // The position ends just after the last byte written, where a caller can go on writing.
    EXPECT_EQ(stream.pos, static_cast<int32_t>(stream.data.size()));
}

// ---------------------------------------------------------------- progress

class ExportProgress : public ::testing::TestWithParam<int> {};

TEST_P(ExportProgress, ZeroFirstAndOneReportPerRow) {
    const int rows = GetParam();
    std::vector<uint8_t> pixels = bottomUp(makePicture(4, rows, 3), 12);
    MemoryStream stream;
    // The log is shared with other tests, so it has to be emptied before the export.
    ProgressLog::values.clear();
    ASSERT_EQ(ZirConv_JPEG_Export_ToStream(&stream, pixels.data(), 4, rows, 12, 75,
                                           ProgressLog::record, nullptr, 0),
              1);
    EXPECT_EQ(ProgressLog::values, expectedProgress(rows));
}

// A single row, a few rows, and two heights with more reports than there are whole percentages,
// where values must repeat; 333 is also no multiple of 100.
INSTANTIATE_TEST_SUITE_P(Heights, ExportProgress, ::testing::Values(1, 3, 200, 333));

}  // namespace
