// Whole imports of small hand-made images: restart markers, markers and the
// end of the data inside a scan, prediction rules, progress, the caller's
// buffer, and the import's life cycle.
#include <gtest/gtest.h>

#include "gray_scan_writer.h"
#include "jpeg_builder.h"
#include "lossless_test_helpers.h"
#include "support/memory_stream.h"
#include "zirconv.h"

using namespace lossless_test;

namespace {

// Buffer row k (bottom-up) holds image row height - 1 - k.
void expectImage(const GuardedBuffer &buffer, const Image &image, const std::string &what) {
    // The row count comes from the image, not the buffer, so the two heights must agree: with a
    // shorter image the bottom-up mapping would compare the wrong buffer rows. For 20 rows, image
    // row 0 is looked for in buffer row 19.
    const int height = static_cast<int>(image.size());
    for (int r = 0; r < height; ++r) {
        // Samples are narrowed from int to one byte each, so an expected image may hold only
        // values from 0 to 255.
        std::vector<uint8_t> want(image[r].begin(), image[r].end());
        EXPECT_EQ(buffer.rowBytesOf(height - 1 - r), want) << what << ": image row " << r;
    }
    // Comparing rows cannot show a stray write between or around them; -1 means that no byte there
    // changed.
    EXPECT_EQ(buffer.firstWriteOutsideRows(), -1) << what;
}

// With a restart every row, 20 rows need 19 markers, so the numbers run from RST0 to RST7 twice
// and then on to RST2. With one every 3 rows there are only 6 markers, RST0 to RST5, and no wrap.
// JPEG allows any number of 0xFF fill bytes before a marker, so the extra three must be skipped.
TEST(LosslessRestarts, MarkersWithFillBytesAndWrapFromRst7ToRst0) {
    Image image = patternImage(5, 20);
    for (int rows : {1, 3}) {
        RestartPlan plan;
        plan.rows = rows;
        plan.fillBeforeMarker = {0xFF, 0xFF, 0xFF};
        GuardedBuffer buffer(5, 20);
        auto outcome = decodeBytes(grayPsv1File(image, plan), buffer);
        EXPECT_EQ(outcome.result, 1) << outcome.failureText;
        expectImage(buffer, image, "restart every " + std::to_string(rows) + " rows");
    }
}

// With a restart every row, the marker after row r must be RST(r mod 8), and it is checked before
// the next row is decoded. In the first two cases RST0 after row 0 is right and the marker after
// row 1 is wrong, so two rows get out. In the third the very first marker is wrong, which leaves
// one.
TEST(LosslessRestarts, WrongOrMissingMarkersFailWithoutHanging) {
    Image image = patternImage(6, 8);
    struct Case {
        const char *name;
        std::vector<int> numbers;
        size_t cut;  // bytes of the file kept; 0: all
        int rowsWritten;
    } cases[] = {
        {"RST1 skipped", {0, 2, 3, 4, 5, 6, 7}, 0, 2},
        {"RST0 repeated", {0, 0, 2, 3, 4, 5, 6}, 0, 2},
        {"first marker RST1", {1, 2, 3, 4, 5, 6, 7}, 0, 1},
    };
    for (const Case &c : cases) {
        RestartPlan plan;
        plan.rows = 1;
        plan.numbers = c.numbers;
        GuardedBuffer buffer(6, 8);
        auto outcome = decodeBytes(grayPsv1File(image, plan), buffer);
        EXPECT_EQ(outcome.result, 0) << c.name;
        EXPECT_EQ(outcome.failureText, "Error: Corrupt JPEG data.  Exiting...\n") << c.name;
        EXPECT_EQ(outcome.rowsWritten, c.rowsWritten) << c.name;
        // The rows delivered stay; the others are untouched.
        for (int r = 0; r < 8; ++r) {
            // Delivery runs from the top of the image, which is the end of the buffer: two
            // delivered rows fill buffer rows 7 and 6, and rows 5 to 0 must still hold the canary.
            if (r < c.rowsWritten) {
                EXPECT_EQ(buffer.rowBytesOf(7 - r),
                          std::vector<uint8_t>(image[r].begin(), image[r].end()))
                    << c.name;
            } else {
                EXPECT_TRUE(buffer.rowUntouched(7 - r)) << c.name << " row " << r;
            }
        }
        EXPECT_EQ(buffer.firstWriteOutsideRows(), -1) << c.name;
    }
}

TEST(LosslessRestarts, DataEndingBeforeAnExpectedMarkerFails) {
    Image image = patternImage(6, 8);
    RestartPlan plan;
    plan.rows = 2;
    Bytes file = grayPsv1File(image, plan);
    // Cut just before the second marker (RST1).
    size_t rst1 = 0;
    // Inside scan data a 0xFF byte is followed by a stuffed zero, so the pair FF D1 there can only
    // be the marker. Eight rows with a restart every two give RST0, RST1 and RST2, hence a single
    // match.
    for (size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xD1) rst1 = i;
    }
    // Offset 0 can stand for "not found" because a JPEG file starts with its SOI marker.
    ASSERT_NE(rst1, 0u);
    file.resize(rst1);
    GuardedBuffer buffer(6, 8);
    auto outcome = decodeBytes(file, buffer);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.failureText, "Error: Corrupt JPEG data.  Exiting...\n");
    // RST1 is due after row 3, so rows 0 to 3 are complete and already delivered when the missing
    // marker is noticed.
    EXPECT_EQ(outcome.rowsWritten, 4);
}

TEST(LosslessScanData, EarlyMarkerStopsTheBitsAndIsLeftForTheMarkerReader) {
    // EOI after the first row's data: the other rows decode from zero bits,
    // which the test table reads as differences of 0, and the final marker
    // read finds the EOI.
    Image image = {{10, 200, 30, 40}};
    BitWriter writer;
    // The first sample starts from the 8-bit base 128 and the rest from their left neighbour: 128
    // - 118 = 10, then 200, 30 and 40.
    for (int d : {10 - 128, 190, -170, 10}) writer.difference(d);
    // There is no restart interval, so row 1 reads on from the bit where row 0 ended and the
    // padding is decoded as data. It has to be zeros to give differences of 0; other bits could
    // form another code.
    writer.alignWithZeros();
    Bytes file = JpegBuilder()
                     .soi()
                     .sof3(8, 3, 4)
                     .dht(0, testTableCounts(), testTableSymbols())
                     .sos({{1, 0x00}}, 1, 0)
                     .raw(writer.finish())
                     .eoi()
                     .bytes();
    GuardedBuffer buffer(4, 3);
    auto outcome = decodeBytes(file, buffer);
    EXPECT_EQ(outcome.result, 1) << outcome.failureText;
    // Column 0 of each later row is predicted from above, 10 + 0, and PSV 1 then carries that 10
    // along the row.
    Image expected = {image[0], std::vector<int>(4, 10), std::vector<int>(4, 10)};
    expectImage(buffer, expected, "zero differences after EOI");
}

// The data hold an RST0 after row 1, but no DRI announces it. The bits stop at the marker and rows
// 2 and 3 are filled from zero bits, so all four rows are delivered before the final marker read
// meets 0xD0 and fails the import. The pixels are not compared, since the last two rows are not
// those of the image.
TEST(LosslessScanData, RestartMarkerWithoutDriIsMetByTheFinalMarkerRead) {
    Image image = patternImage(4, 4);
    RestartPlan plan;
    plan.rows = 2;
    Bytes file = JpegBuilder()
                     .soi()
                     .sof3(8, 4, 4)
                     .dht(0, testTableCounts(), testTableSymbols())
                     .sos({{1, 0x00}}, 1, 0)
                     .raw(grayPsv1Data(image, plan))
                     .eoi()
                     .bytes();
    GuardedBuffer buffer(4, 4);
    auto outcome = decodeBytes(file, buffer);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.failureText, "Warning: unexpected marker 0xd0");
    EXPECT_EQ(outcome.rowsWritten, 4);
}

TEST(LosslessScanData, StreamLosingOnlyItsEoiStillDecodes) {
    Image image = patternImage(7, 5);
    Bytes file = grayPsv1File(image);
    // The two bytes removed are the EOI marker, FF D9. Every row's data is still complete, so
    // running out of input at the final marker read must not count as a failure.
    file.resize(file.size() - 2);
    GuardedBuffer buffer(7, 5);
    auto outcome = decodeBytes(file, buffer);
    EXPECT_EQ(outcome.result, 1) << outcome.failureText;
    expectImage(buffer, image, "no EOI");
}

TEST(LosslessProgress, ZeroFirstThenTruncatedPercentagesNever100) {
    // At 250 rows there are more rows than whole percentages, so neighbouring rows truncate to the
    // same value; at height 1 there is no step between start and end.
    for (int height : {1, 2, 3, 7, 250}) {
        Image image = patternImage(3, height);
        GuardedBuffer buffer(3, height);
        // The list of reports is shared between imports, so it must be emptied before each one or
        // the previous height's reports would be compared too.
        progressReports().clear();
        auto outcome = decodeBytes(grayPsv1File(image), buffer, recordProgress);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(progressReports(), expectedProgress(height)) << height;
        expectImage(buffer, image, "height " + std::to_string(height));
    }
}

// One 8-bit component with the given predictor; the data are the given
// differences in order.
Bytes grayFileWithDifferences(int width, int height, int psv, const std::vector<int> &differences,
                              int precision = 8, int pointTransform = 0, int restartInterval = 0) {
    // The list must hold width x height differences, row by row, already worked out for the
    // predictor in use: nothing here computes or checks them against an image.
    BitWriter writer;
    for (int d : differences) writer.difference(d);
    JpegBuilder b;
    b.soi().sof3(precision, height, width).dht(0, testTableCounts(), testTableSymbols());
    if (restartInterval != 0) b.dri(restartInterval);
    b.sos({{1, 0x00}}, psv, pointTransform).raw(writer.finish()).eoi();
    return b.bytes();
}

TEST(LosslessPrediction, UndefinedPsvFailsOnlyAtAPredictedSample) {
    // Row 1, column 0 is predicted from above without the predictor; column 1
    // is the first sample that needs it.
    GuardedBuffer wide(2, 2);
    // The lead row gives 128 + 1 = 129 and 129 + 2 = 131. Row 1 starts with 129 + 3 = 132, but its
    // second sample needs predictor 8, so the whole row is dropped, including the sample already
    // decoded.
    auto outcome = decodeBytes(grayFileWithDifferences(2, 2, 8, {1, 2, 3, 4}), wide);
    EXPECT_EQ(outcome.failureText, "Warning: Undefined PSV\n");
    EXPECT_EQ(outcome.rowsWritten, 1);
    EXPECT_EQ(wide.rowBytesOf(1), (std::vector<uint8_t>{129, 131}));
    EXPECT_TRUE(wide.rowUntouched(0));

    // One column: no sample is ever predicted from its neighbours.
    GuardedBuffer narrow(1, 3);
    // Column 0 adds up downwards: 128 + 1 = 129, then 131, then 134, and the last image row lies
    // in buffer row 0.
    outcome = decodeBytes(grayFileWithDifferences(1, 3, 200, {1, 2, 3}), narrow);
    EXPECT_EQ(outcome.result, 1) << outcome.failureText;
    EXPECT_EQ(narrow.rowBytesOf(0)[0], 134);

    // A restart every row: every row is a lead row.
    Image image = patternImage(4, 3);
    RestartPlan plan;
    plan.rows = 1;
    Bytes file = grayPsv1File(image, plan);
    // The data were coded for PSV 1. Lead rows predict from the left whatever the PSV is, so the
    // header byte can be changed without recoding the data.
    for (size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            file[i + 2 + 2 + 1 + 2] = 9;  // Ss of the scan header
    }
    GuardedBuffer restarted(4, 3);
    outcome = decodeBytes(file, restarted);
    EXPECT_EQ(outcome.result, 1) << outcome.failureText;
    expectImage(restarted, image, "PSV 9, restart every row");
}

TEST(LosslessPrediction, Psv0PredictsZeroExceptInColumn0) {
    GuardedBuffer buffer(3, 2);
    // The lead row ignores PSV 0 and predicts from the left: 130, 131, 129. In row 1, column 0
    // comes from above, 130 - 30 = 100, and the other samples are the differences themselves, 7
    // and 9.
    auto outcome = decodeBytes(grayFileWithDifferences(3, 2, 0, {2, 1, -2, -30, 7, 9}), buffer);
    EXPECT_EQ(outcome.result, 1) << outcome.failureText;
    EXPECT_EQ(buffer.rowBytesOf(1), (std::vector<uint8_t>{130, 131, 129}));
    EXPECT_EQ(buffer.rowBytesOf(0), (std::vector<uint8_t>{100, 7, 9}));
}

TEST(LosslessPrediction, PointTransformShiftsBaseAndOutput) {
    // P 8, Pt 2: lead rows start from 2^5; a sample 100 comes out as 144.
    GuardedBuffer buffer(2, 1);
    // The base is 2^(8 - 2 - 1) = 32, so a difference of 68 gives 100. Shifted left by 2 that is
    // 400, whose low byte is 144.
    auto outcome = decodeBytes(grayFileWithDifferences(2, 1, 1, {100 - 32, 0}, 8, 2), buffer);
    EXPECT_EQ(outcome.result, 1) << outcome.failureText;
    EXPECT_EQ(buffer.rowBytesOf(0), (std::vector<uint8_t>{144, 144}));

    // Pt not smaller than P: the base is 0.
    GuardedBuffer wide(2, 1);
    // From base 0 the samples are 3 and 3 + 1 = 4. Shifted left by 6 they become 192 (0xC0) and
    // 256, and the low byte of 256 is 0.
    outcome = decodeBytes(grayFileWithDifferences(2, 1, 1, {3, 1}, 4, 6), wide);
    EXPECT_EQ(outcome.result, 1) << outcome.failureText;
    EXPECT_EQ(wide.rowBytesOf(0), (std::vector<uint8_t>{0xC0, 0x00}));
}

TEST(LosslessPrediction, WidthsAbove32767) {
    const int width = 40000;
    // Each difference of 1 raises row 0 by one per column, so the samples pass the 8-bit range and
    // only their low byte is output. Column 39999 reaches 40128, which comes out as 192, and as
    // 193 in row 1.
    std::vector<int> differences(2 * width, 1);
    GuardedBuffer buffer(width, 2);
    auto outcome = decodeBytes(grayFileWithDifferences(width, 2, 2, differences), buffer);
    EXPECT_EQ(outcome.result, 1) << outcome.failureText;
    // Row 0: 129, 130, ...; row 1 (PSV 2, from above): one more.
    for (int c : {0, 1, 32767, 32768, 39999}) {
        EXPECT_EQ(buffer.row(1)[c], static_cast<uint8_t>(129 + c)) << c;
        EXPECT_EQ(buffer.row(0)[c], static_cast<uint8_t>(130 + c)) << c;
    }
}

// Each pair of columns costs three differences, Y, Y, C, and width 3 rounds up to two pairs, so
// two rows take 12. The padding sample must still be decoded: it uses up its bits, and it is the
// left neighbour of the next pair's first sample if there is one.
TEST(LosslessTwoSample, TwoComponentsOddWidthEmitTheFirstComponent) {
    // Width 3, first component 2x1: pairs of (Y, Y) plus one sample of the
    // second component; the last pair's right sample is padding.
    // Lead row, PSV 1: Y 130 131 | C 120 || Y 133 (pad 134) | C 121
    // Row 1: Y 129 (from above) then from the left: 135, 136 (pad 140)
    std::vector<int> differences = {2, 1, -8, 2, 1, 1, -1, 6, 0, 1, 4, -20};
    BitWriter writer;
    for (int d : differences) writer.difference(d);
    Bytes file = JpegBuilder()
                     .soi()
                     .sof3(8, 2, 3, {{1, 0x21}, {2, 0x11}})
                     .dht(0, testTableCounts(), testTableSymbols())
                     .sos({{1, 0x00}, {2, 0x00}}, 1, 0)
                     .raw(writer.finish())
                     .eoi()
                     .bytes();
    GuardedBuffer buffer(3, 2);
    auto outcome = decodeBytes(file, buffer);
    EXPECT_EQ(outcome.result, 1) << outcome.failureText;
    EXPECT_EQ(buffer.rowBytesOf(1), (std::vector<uint8_t>{130, 131, 133}));
    EXPECT_EQ(buffer.rowBytesOf(0), (std::vector<uint8_t>{129, 135, 136}));
    // A padding sample (134 or 140) that was written would land in the byte just after the
    // three-byte row, where this check finds it.
    EXPECT_EQ(buffer.firstWriteOutsideRows(), -1);
}

// In each sampling byte the high four bits are H and the low four V, so 0x21 is 2x1 and 0x12 is
// 1x2. The scan data are filler: the refusal has to come before any row is delivered.
TEST(LosslessTwoSample, UnsupportedInterleavedSamplingIsRefused) {
    struct Case {
        const char *name;
        int s1, s2, s3;
    } cases[] = {
        {"1x1/2x1/2x1", 0x11, 0x21, 0x21}, {"2x1 everywhere", 0x21, 0x21, 0x21},
        {"1x1/2x1/1x1", 0x11, 0x21, 0x11}, {"V 2", 0x12, 0x11, 0x11},
        {"H 3", 0x31, 0x11, 0x11},
    };
    for (const Case &c : cases) {
        Bytes file = JpegBuilder()
                         .soi()
                         .sof3(8, 2, 4, {{1, c.s1}, {2, c.s2}, {3, c.s3}})
                         .dht(0, testTableCounts(), testTableSymbols())
                         .sos({{1, 0x00}, {2, 0x00}, {3, 0x00}}, 1, 0)
                         .raw(Bytes(20, 0))
                         .eoi()
                         .bytes();
        GuardedBuffer buffer(12, 2);
        auto outcome = decodeBytes(file, buffer);
        EXPECT_EQ(outcome.failureText, "Error: Unknown Sampling factor(s)\n") << c.name;
        EXPECT_EQ(outcome.rowsWritten, 0) << c.name;
    }
}

TEST(LosslessImport, SecondScanAndLaterTablesChangeNothing) {
    Image image = patternImage(5, 4);
    Bytes file = grayPsv1File(image);
    // Without its EOI the file runs straight on into the second table and scan, which would
    // otherwise lie behind the end of the image.
    file.resize(file.size() - 2);  // drop EOI
    JpegBuilder rest;
    // This replaces table 0, the one the first scan uses, with two one-bit codes. Applied to the
    // first scan's data it would give different samples, so the comparison below also shows that
    // the first table was the one used.
    rest.dht(0, {2}, {0, 1}).sos({{1, 0x00}}, 1, 0).raw({0x00, 0x00}).eoi();
    file.insert(file.end(), rest.bytes().begin(), rest.bytes().end());
    GuardedBuffer buffer(5, 4);
    auto outcome = decodeBytes(file, buffer);
    EXPECT_EQ(outcome.result, 1) << outcome.failureText;
    expectImage(buffer, image, "second scan");
}

TEST(LosslessImport, NullStreamFailsWithoutProgress) {
    progressReports().clear();
    uint8_t pixel = kCanary;
    // Not even the initial report of 0 may be made when there is no stream to read.
    EXPECT_EQ(ZirConv_LosslessJPEG_Import_FromStream(nullptr, &pixel, 1, 1, 1, recordProgress), 0);
    EXPECT_TRUE(progressReports().empty());
    EXPECT_EQ(pixel, kCanary);
}

TEST(LosslessImport, ExportAlwaysFails) {
    EXPECT_EQ(ZirConv_LosslessJPEG_Export(), 0);
}

TEST(LosslessImport, FailedImportLeavesNothingForTheNext) {
    Image image = patternImage(9, 6);
    Bytes good = grayPsv1File(image);
    Bytes bad = good;
    bad.resize(bad.size() / 2);  // fails in the scan with one bits
    // Each round puts a good import right after a failed one, and from the second round on the
    // failed one also follows a success, so state left behind in either direction would show.
    for (int round = 0; round < 3; ++round) {
        zirconv_test::MemoryStream badStream(bad);
        // The failed import gets a buffer of its own, so rows it delivered cannot be mistaken for
        // output of the good one.
        GuardedBuffer scratch(9, 6);
        EXPECT_EQ(ZirConv_LosslessJPEG_Import_FromStream(&badStream, scratch.pixels(), 9, 6,
                                                         scratch.stride, nullptr),
                  0);
        zirconv_test::MemoryStream goodStream(good);
        GuardedBuffer buffer(9, 6);
        EXPECT_EQ(ZirConv_LosslessJPEG_Import_FromStream(&goodStream, buffer.pixels(), 9, 6,
                                                         buffer.stride, nullptr),
                  1);
        expectImage(buffer, image, "after a failed import");
    }
}

TEST(LosslessImport, HostStreamIsReadFromItsPositionAndOnlyRead) {
    Image image = patternImage(4, 4);
    Bytes file(10, 0x55);  // host data before the image
    Bytes jpeg = grayPsv1File(image);
    file.insert(file.end(), jpeg.begin(), jpeg.end());
    zirconv_test::MemoryStream stream(file, 10);
    GuardedBuffer buffer(4, 4);
    // Width and height are passed as 0 and the 4x4 image still comes out whole, so the import
    // takes the size from the frame header here.
    EXPECT_EQ(ZirConv_LosslessJPEG_Import_FromStream(&stream, buffer.pixels(), 0, 0, buffer.stride,
                                                     nullptr),
              1);
    expectImage(buffer, image, "from position 10");
    // The stream belongs to the host: a seek could lose its position in the surrounding data, and
    // closing it would take it away from its owner.
    EXPECT_EQ(stream.seekCalls, 0);
    EXPECT_EQ(stream.closeCalls, 0);
    EXPECT_TRUE(stream.writeSizes.empty());
}

}  // namespace
