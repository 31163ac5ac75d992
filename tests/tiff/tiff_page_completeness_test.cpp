// A checked flush in the middle of a page leaves the page open for the rest
// of its rows, and a checked close does not say OK over a page that cannot
// be read back whole: rows never written, or a write that failed.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/failure_messages.h"
#include "tiff/tiff_test_support.h"

namespace zirconv_test {
namespace {

// A 40x30 page in strips of kRowsPerStrip rows.
TestImage page(uint16_t compression) {
    return TestImage{PixelLayout::Gray8, compression, 40, 30, 21};
}

ZirConvMessage emptyMessage() {
    ZirConvMessage message{};
    message.size = sizeof message;
    return message;
}

// A handle for writing through one of the three opens; the written bytes
// are read back once it is closed.
class WrittenTiff {
public:
    explicit WrittenTiff(OpenKind kind, const char *mode = "w") : kind_(kind) {
        switch (kind) {
            case OpenKind::Name:
                tif_ = ZirConv_TIFFOpen(file_.path().c_str(), mode);
                break;
            case OpenKind::Descriptor:
                tif_ = ZirConv_TIFFFdOpen(file_.openForWriting(), file_.path().c_str(), mode, 0);
                break;
            case OpenKind::Stream:
                tif_ = ZirConv_TIFF_StreamOpen(&stream_, "memory", mode, 0);
                break;
        }
    }
    TIFF *get() const { return tif_; }
    // The file as it stands (also while the handle is open).
    std::vector<uint8_t> bytes() const {
        return kind_ == OpenKind::Stream ? stream_.data : readFile(file_.path());
    }

private:
    OpenKind kind_;
    TempFile file_{"page.tif"};
    MemoryStream stream_;
    TIFF *tif_ = nullptr;
};

// Where the host flushes while writing the page's rows in order.
struct FlushCase {
    const char *name;
    OpenKind kind;
    uint16_t compression;
    std::vector<uint32_t> flushAfterRows;  // a flush once this row is written
};

void PrintTo(const FlushCase &c, std::ostream *os) {
    *os << c.name;
}

class TiffFlushMidPage : public ::testing::TestWithParam<FlushCase> {};

TEST_P(TiffFlushMidPage, RowsAfterTheFlushAreWrittenAndReadBack) {
    const FlushCase &c = GetParam();
    const TestImage image = page(c.compression);
    WrittenTiff written(c.kind);
    TIFF *tif = written.get();
    ASSERT_NE(tif, nullptr);
    setFieldsThroughLibrary(tif, image);
    uint32_t next = 0;
    for (uint32_t last : c.flushAfterRows) {
        writeRowsThroughLibrary(tif, image, next, last + 1);
        next = last + 1;
        ZirConvMessage message = emptyMessage();
        ASSERT_EQ(ZirConv_TIFFFlush(tif, &message), ZIRCONV_OK) << message.text;
        // The whole strips written so far are readable already (the strip
        // being filled follows with its rows), and the page still has its
        // layout: the rows that follow have somewhere to go.
        OpenedTiff partial(OpenKind::Stream, written.bytes());
        ASSERT_NE(partial.get(), nullptr) << "after row " << last;
        std::vector<uint8_t> line(scanlineBytes(image));
        for (uint32_t row = 0; row < (last + 1) / kRowsPerStrip * kRowsPerStrip; ++row) {
            ASSERT_EQ(ZirConv_TIFFReadScanline(partial.get(), line.data(), row, 0), 1)
                << "row " << row << " after the flush after row " << last;
            EXPECT_EQ(line, expectedScanline(image, row));
        }
        EXPECT_EQ(static_cast<size_t>(ZirConv_TIFFScanlineSize(tif)), scanlineBytes(image));
    }
    writeRowsThroughLibrary(tif, image, next, image.height);
    ZirConvMessage message = emptyMessage();
    EXPECT_EQ(ZirConv_TIFFCloseChecked(tif, &message), ZIRCONV_OK) << message.text;
    EXPECT_STREQ(message.text, "");

    OpenedTiff reopened(OpenKind::Stream, written.bytes());
    expectImageThroughLibrary(reopened.get(), image);
    EXPECT_EQ(ZirConv_TIFFReadDirectory(reopened.get()), 0) << "one page only";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiffFlushMidPage,
    ::testing::Values(
        FlushCase{"after_row_10_by_name", OpenKind::Name, COMPRESSION_NONE, {10}},
        FlushCase{"after_row_10_by_descriptor", OpenKind::Descriptor, COMPRESSION_NONE, {10}},
        FlushCase{"after_row_10_in_a_stream", OpenKind::Stream, COMPRESSION_NONE, {10}},
        FlushCase{"after_row_10_lzw", OpenKind::Stream, COMPRESSION_LZW, {10}},
        FlushCase{"at_strip_ends_and_inside", OpenKind::Stream, COMPRESSION_LZW, {4, 12, 19, 27}},
        FlushCase{"after_the_last_row", OpenKind::Stream, COMPRESSION_NONE, {29}}),
    [](const auto &info) { return std::string(info.param.name); });

// Without rows per strip set, libtiff puts this page in one strip: a flush
// in the middle writes the directory alone, and the rows all follow.
TEST(TiffFlushMidPageOneStrip, RowsAfterTheFlushAreWritten) {
    WrittenTiff written(OpenKind::Stream);
    TIFF *tif = written.get();
    ASSERT_NE(tif, nullptr);
    ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 40);
    ZirConv_TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 30);
    ZirConv_TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    ZirConv_TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    std::vector<uint8_t> line(40);
    auto rowBytes = [&line](uint32_t row) {
        for (size_t x = 0; x < line.size(); ++x) line[x] = static_cast<uint8_t>(row * 7 + x);
        return line.data();
    };
    for (uint32_t row = 0; row < 30; ++row) {
        ASSERT_EQ(ZirConv_TIFFWriteScanline(tif, rowBytes(row), row, 0), 1) << row;
        if (row == 10) {
            ASSERT_EQ(ZirConv_TIFFFlush(tif, nullptr), ZIRCONV_OK);
        }
    }
    ZirConvMessage message = emptyMessage();
    EXPECT_EQ(ZirConv_TIFFCloseChecked(tif, &message), ZIRCONV_OK) << message.text;
    OpenedTiff reopened(OpenKind::Stream, written.bytes());
    ASSERT_NE(reopened.get(), nullptr);
    std::vector<uint8_t> read(40);
    for (uint32_t row = 0; row < 30; ++row) {
        ASSERT_EQ(ZirConv_TIFFReadScanline(reopened.get(), read.data(), row, 0), 1) << row;
        EXPECT_EQ(read, std::vector<uint8_t>(rowBytes(row), rowBytes(row) + 40)) << row;
    }
}

// The legacy close finishes a page a checked flush left open just as well.
TEST(TiffFlushMidPageLegacyClose, FinishesThePage) {
    const TestImage image = page(COMPRESSION_NONE);
    WrittenTiff written(OpenKind::Stream);
    setFieldsThroughLibrary(written.get(), image);
    writeRowsThroughLibrary(written.get(), image, 0, 11);
    ASSERT_EQ(ZirConv_TIFFFlush(written.get(), nullptr), ZIRCONV_OK);
    writeRowsThroughLibrary(written.get(), image, 11, image.height);
    ZirConv_TIFFClose(written.get());
    OpenedTiff reopened(OpenKind::Stream, written.bytes());
    expectImageThroughLibrary(reopened.get(), image);
}

// A field set after the page's directory was first written can make it
// larger than its place: a second flush then leaves it to the close, which
// moves it, and says so; nothing is lost.
TEST(TiffFlushMidPageFieldChange, SecondFlushLeavesTheDirectoryToTheClose) {
    const TestImage image = page(COMPRESSION_NONE);
    WrittenTiff written(OpenKind::Stream);
    TIFF *tif = written.get();
    setFieldsThroughLibrary(tif, image);
    writeRowsThroughLibrary(tif, image, 0, 11);
    ASSERT_EQ(ZirConv_TIFFFlush(tif, nullptr), ZIRCONV_OK);
    const std::string description(200, 'd');
    ASSERT_EQ(ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION,
                                   reinterpret_cast<intptr_t>(description.c_str())),
              1);
    writeRowsThroughLibrary(tif, image, 11, 20);
    ZirConvMessage message = emptyMessage();
    EXPECT_EQ(ZirConv_TIFFFlush(tif, &message), ZIRCONV_UNSUPPORTED);
    EXPECT_NE(std::strstr(message.text, "directory is written at the close"), nullptr)
        << message.text;
    writeRowsThroughLibrary(tif, image, 20, image.height);
    EXPECT_EQ(ZirConv_TIFFCloseChecked(tif, &message), ZIRCONV_OK) << message.text;

    OpenedTiff reopened(OpenKind::Stream, written.bytes());
    expectImageThroughLibrary(reopened.get(), image);
    const char *text = nullptr;
    ASSERT_EQ(ZirConv_TIFFGetField(reopened.get(), TIFFTAG_IMAGEDESCRIPTION, &text), 1);
    EXPECT_EQ(std::string(text), description);
}

// ZirConv_TIFFFlushData puts out the first rows of the strip being filled:
// a directory written behind them would be overwritten by the rest of the
// strip, so the checked flush leaves it for later until the strip is whole.
TEST(TiffFlushAfterPartStripOut, WaitsForTheStripToBeWhole) {
    const TestImage image = page(COMPRESSION_NONE);
    WrittenTiff written(OpenKind::Stream);
    TIFF *tif = written.get();
    setFieldsThroughLibrary(tif, image);
    writeRowsThroughLibrary(tif, image, 0, 12);
    ASSERT_EQ(ZirConv_TIFFFlushData(tif), 1);
    writeRowsThroughLibrary(tif, image, 12, 13);
    ZirConvMessage message = emptyMessage();
    EXPECT_EQ(ZirConv_TIFFFlush(tif, &message), ZIRCONV_UNSUPPORTED);
    EXPECT_NE(std::strstr(message.text, "once the strip is complete"), nullptr) << message.text;
    writeRowsThroughLibrary(tif, image, 13, 16);  // the next strip has begun
    EXPECT_EQ(ZirConv_TIFFFlush(tif, &message), ZIRCONV_OK) << message.text;
    writeRowsThroughLibrary(tif, image, 16, image.height);
    EXPECT_EQ(ZirConv_TIFFCloseChecked(tif, &message), ZIRCONV_OK) << message.text;
    OpenedTiff reopened(OpenKind::Stream, written.bytes());
    expectImageThroughLibrary(reopened.get(), image);
}

// Pages whose rows were not all written: the close reports the page and the
// first row missing, and still writes what there is and closes the file.
struct MissingCase {
    const char *name;
    std::vector<std::pair<uint32_t, uint32_t>> rowRuns;  // [first, end) written, in turn
    bool flushFirst;                                     // a checked flush before the close
    uint32_t firstMissing;
};

void PrintTo(const MissingCase &c, std::ostream *os) {
    *os << c.name;
}

class TiffMissingRows : public ::testing::TestWithParam<MissingCase> {};

TEST_P(TiffMissingRows, CloseNamesThePageAndTheFirstMissingRow) {
    const MissingCase &c = GetParam();
    const TestImage image = page(COMPRESSION_NONE);
    WrittenTiff written(OpenKind::Stream);
    TIFF *tif = written.get();
    setFieldsThroughLibrary(tif, image);
    for (const auto &run : c.rowRuns) writeRowsThroughLibrary(tif, image, run.first, run.second);
    if (c.flushFirst) {
        EXPECT_EQ(ZirConv_TIFFFlush(tif, nullptr), ZIRCONV_OK);
    }
    ZirConvMessage message = emptyMessage();
    EXPECT_EQ(ZirConv_TIFFCloseChecked(tif, &message), ZIRCONV_DATA_ENDS_EARLY);
    const std::string expected = zirconv_test::failureMessage(
        ZIRCONV_DATA_ENDS_EARLY, "page 1 has rows that were never written, from row " +
                                     std::to_string(c.firstMissing) + " (of 30)");
    EXPECT_EQ(std::string(message.text), expected);

    // The directory was written all the same (when there was a row to point
    // to): the strips before the one with the gap read.
    if (c.firstMissing == 0) return;
    OpenedTiff reopened(OpenKind::Stream, written.bytes());
    ASSERT_NE(reopened.get(), nullptr);
    std::vector<uint8_t> line(scanlineBytes(image));
    for (uint32_t row = 0; row < c.firstMissing / kRowsPerStrip * kRowsPerStrip; ++row) {
        ASSERT_EQ(ZirConv_TIFFReadScanline(reopened.get(), line.data(), row, 0), 1) << row;
        EXPECT_EQ(line, expectedScanline(image, row)) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiffMissingRows,
    ::testing::Values(MissingCase{"stops_after_row_10", {{0, 11}}, false, 11},
                      MissingCase{"flushed_then_stopped", {{0, 11}}, true, 11},
                      MissingCase{"no_rows_at_all", {}, false, 0},
                      MissingCase{"gap_inside_a_strip", {{0, 12}, {14, 30}}, false, 12},
                      MissingCase{"last_row_missing", {{0, 29}}, false, 29}),
    [](const auto &info) { return std::string(info.param.name); });

// With separate planes every plane's rows count; the message names the plane.
TEST(TiffMissingRowsSeparatePlanes, NamesThePlane) {
    WrittenTiff written(OpenKind::Stream);
    TIFF *tif = written.get();
    ASSERT_NE(tif, nullptr);
    ZirConv_TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
    ZirConv_TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 6);
    ZirConv_TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    ZirConv_TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    ZirConv_TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    ZirConv_TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    ZirConv_TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
    std::vector<uint8_t> line(8, 0x40);
    for (uint16_t plane = 0; plane < 3; ++plane) {
        const uint32_t rows = plane == 1 ? 4 : 6;
        for (uint32_t row = 0; row < rows; ++row) {
            ASSERT_EQ(ZirConv_TIFFWriteScanline(tif, line.data(), row, plane), 1);
        }
    }
    ZirConvMessage message = emptyMessage();
    EXPECT_EQ(ZirConv_TIFFCloseChecked(tif, &message), ZIRCONV_DATA_ENDS_EARLY);
    EXPECT_EQ(message.text,
              zirconv_test::failureMessage(
                  ZIRCONV_DATA_ENDS_EARLY,
                  "page 1 has rows that were never written, from row 4 of plane 1 (of 6)"));
}

// A page appended to a file is named by its place in the file.
TEST(TiffMissingRowsAppended, NamesTheAppendedPage) {
    const TestImage first = page(COMPRESSION_NONE);
    TempFile file(tiffBytesFromLibtiff({first, first}), "two-pages.tif");
    TIFF *tif = ZirConv_TIFFOpen(file.path().c_str(), "a");
    ASSERT_NE(tif, nullptr);
    setFieldsThroughLibrary(tif, first);
    writeRowsThroughLibrary(tif, first, 0, 3);
    ZirConvMessage message = emptyMessage();
    EXPECT_EQ(ZirConv_TIFFCloseChecked(tif, &message), ZIRCONV_DATA_ENDS_EARLY);
    EXPECT_EQ(message.text, zirconv_test::failureMessage(
                                ZIRCONV_DATA_ENDS_EARLY,
                                "page 3 has rows that were never written, from row 3 (of 30)"));
}

// Holds at most `room` bytes; a write that would go past them fails.
class FullStream : public MemoryStream {
public:
    explicit FullStream(size_t room) : room_(room) {}
    int32_t Write(const void *buffer, uint32_t count) override {
        if (static_cast<size_t>(pos) + count > room_) return 0;
        return MemoryStream::Write(buffer, count);
    }

private:
    size_t room_;
};

// A strip that could not be written when the next one began fails that
// scanline write; the rows the host went on to write do not hide it, from
// the flush or the close.
TEST(TiffFailedRowWrite, FlushAndCloseReportTheFirstFailedRow) {
    const TestImage image = page(COMPRESSION_NONE);
    // The header and the first strip fit, the second strip does not.
    FullStream stream(8 + 40 * kRowsPerStrip);
    TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "full", "w", 0);
    ASSERT_NE(tif, nullptr);
    setFieldsThroughLibrary(tif, image);
    writeRowsThroughLibrary(tif, image, 0, 2 * kRowsPerStrip);
    std::vector<uint8_t> line = expectedScanline(image, 2 * kRowsPerStrip);
    EXPECT_EQ(ZirConv_TIFFWriteScanline(tif, line.data(), 2 * kRowsPerStrip, 0), -1);
    const std::string expected =
        zirconv_test::failureMessage(ZIRCONV_IO_ERROR, "row 10 of page 1 could not be written");
    ZirConvMessage message = emptyMessage();
    EXPECT_EQ(ZirConv_TIFFFlush(tif, &message), ZIRCONV_IO_ERROR);
    EXPECT_EQ(std::string(message.text).substr(0, expected.size()), expected) << message.text;
    for (uint32_t row = 2 * kRowsPerStrip + 1; row < image.height; ++row) {
        line = expectedScanline(image, row);
        ZirConv_TIFFWriteScanline(tif, line.data(), row, 0);
    }
    message = emptyMessage();
    EXPECT_EQ(ZirConv_TIFFCloseChecked(tif, &message), ZIRCONV_IO_ERROR);
    EXPECT_EQ(std::string(message.text).substr(0, expected.size()), expected) << message.text;
    EXPECT_EQ(stream.closeCalls, 0);
}

// A handle open for reading, or one for writing that never got a page, has
// nothing to report.
TEST(TiffCheckedCloseWithoutPage, IsOk) {
    WrittenTiff written(OpenKind::Stream);
    ZirConvMessage message = emptyMessage();
    EXPECT_EQ(ZirConv_TIFFFlush(written.get(), &message), ZIRCONV_OK) << message.text;
    EXPECT_EQ(ZirConv_TIFFCloseChecked(written.get(), &message), ZIRCONV_OK) << message.text;

    OpenedTiff reading(OpenKind::Stream, tiffBytesFromLibtiff({page(COMPRESSION_NONE)}));
    EXPECT_EQ(ZirConv_TIFFFlush(reading.get(), &message), ZIRCONV_OK) << message.text;
}

}  // namespace
}  // namespace zirconv_test
