// A TIFF inside a host's stream: the callbacks count offsets from the stream's
// position at open, leave the stream the host's, and fail cleanly.
#include "tiff/tiff_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>

#include "tiff/tiff_test_support.h"

namespace zirconv_test {
namespace {

using zirconv::tiff::TiffStreamRecord;

// The pixels take 16 * 8 = 128 bytes, so the whole file stays well below the sizes of 5000 and
// 6000 used in the tests here.
const TestImage kSmallImage{PixelLayout::Gray8, COMPRESSION_NONE, 16, 8, 9};

std::vector<uint8_t> smallTiff() {
    return tiffBytesFromLibtiff({kSmallImage});
}

// The TIFF sits behind 1000 filler bytes with the stream placed at its first byte, so an offset
// counted from the stream's start would land in the filler.
TEST(TiffStreamOpen, CountsOffsetsFromThePositionAtOpen) {
    std::vector<uint8_t> tiff = smallTiff();
    RecordingStream stream(embed(tiff, 1000), 1000);
    TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "memory", "r", static_cast<int32_t>(tiff.size()));
    ASSERT_NE(tif, nullptr);
    ASSERT_FALSE(stream.reads.empty());
    EXPECT_EQ(stream.reads[0].position, 1000) << "the header is read at the stream's position";
    // Eight bytes is the length of a classic TIFF header.
    EXPECT_EQ(stream.reads[0].count, 8u);

    // Calls the seek callback the way libtiff does, with the handle's own client data. Offset 8 in
    // the TIFF is 1000 + 8 = 1008 in the stream, and the result comes back with the 1000 taken off
    // again.
    toff_t offset = TIFFGetSeekProc(tif)(TIFFClientdata(tif), 8, SEEK_SET);
    EXPECT_EQ(offset, 8u);
    EXPECT_EQ(stream.pos, 1008);

    ZirConv_TIFFClose(tif);
    EXPECT_EQ(stream.closeCalls, 0);
    // The host can go on using its stream.
    uint8_t byte = 0;
    // Position 999 is the last filler byte before the TIFF, and embed fills that part with 0x5A.
    EXPECT_EQ(stream.Seek(999, 0), 999);
    EXPECT_EQ(stream.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 0x5A);
}

// Two different ends are kept apart here: a seek from the end uses the stream's real length, while
// the size callback reports what the caller passed to the open.
TEST(TiffStreamOpen, EndIsTheStreamsOwnAndSizeIsTheCallers) {
    std::vector<uint8_t> tiff = smallTiff();
    // Ensures that the filler and the TIFF together stay under 7000 bytes, so that embed pads the
    // stream to exactly that length.
    ASSERT_LT(tiff.size(), 6000u);
    MemoryStream stream(embed(tiff, 1000, 7000), 1000);
    TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "memory", "r", 5000);
    ASSERT_NE(tif, nullptr);
    // The stream ends at 7000, which is 7000 - 1000 = 6000 counted from the TIFF's start, although
    // the caller said 5000.
    EXPECT_EQ(TIFFGetSeekProc(tif)(TIFFClientdata(tif), 0, SEEK_END), 6000u);
    EXPECT_EQ(TIFFGetSizeProc(tif)(TIFFClientdata(tif)), 5000u);
    ZirConv_TIFFClose(tif);
}

// One row describes one call of the seek callback. The base and the start position are separate,
// so that a seek from the current position can begin somewhere other than the TIFF's start.
struct SeekCase {
    const char *name;
    int32_t base;
    int32_t startPosition;
    bool failingStream;
    toff_t offset;
    int whence;
    int64_t expected;  // libtiff's unsigned result read as signed
    bool streamCalled;
    int32_t positionAfter;
};

// toff_t is unsigned, so a move backwards travels as a wrapped value: backwards(4) is 2^64 - 4,
// which the callback has to read as -4 for SEEK_CUR and SEEK_END.
toff_t backwards(int64_t distance) {
    return static_cast<toff_t>(-distance);
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Expected results are stream positions less the base: 100 back from the end is 6900, less 1000
// gives 5900. The failing rows expect -1001, which is -1 less that same base. kMax - 1000 reaches
// exactly kMax, while kMax - 999 would need kMax + 1 and is refused before the stream is called,
// as are offsets of 2^32 either way.
const SeekCase kSeekCases[] = {
    {"FromTheTiffsStart", 1000, 1000, false, 8, SEEK_SET, 8, true, 1008},
    {"ForwardFromCurrent", 1000, 1010, false, 5, SEEK_CUR, 15, true, 1015},
    {"BackwardFromCurrent", 1000, 1010, false, backwards(4), SEEK_CUR, 6, true, 1006},
    {"FromTheStreamsEnd", 1000, 1000, false, 0, SEEK_END, 6000, true, 7000},
    {"BackwardFromTheEnd", 1000, 1000, false, backwards(100), SEEK_END, 5900, true, 6900},
    {"UnknownWhence", 1000, 1010, false, 8, 3, -1, false, 1010},
    {"FailingStreamFromStart", 1000, 1000, true, 8, SEEK_SET, -1001, true, 1000},
    {"FailingStreamFromCurrent", 1000, 1000, true, 0, SEEK_CUR, -1001, true, 1000},
    {"LastPosition", 1000, 1000, false, kMax - 1000, SEEK_SET, kMax - 1000, true, kMax},
    {"PastTheLastPosition", 1000, 1000, false, kMax - 999, SEEK_SET, -1, false, 1000},
    {"HugeOffsetFromStart", 1000, 1000, false, backwards(1), SEEK_SET, -1, false, 1000},
    {"RelativeBeyond32Bits", 1000, 1000, false, toff_t{1} << 32, SEEK_CUR, -1, false, 1000},
    {"RelativeBelow32Bits", 1000, 1000, false, backwards(int64_t{1} << 32), SEEK_END, -1, false,
     1000},
};

class TiffStreamSeekCallback : public ::testing::TestWithParam<SeekCase> {};

TEST_P(TiffStreamSeekCallback, MovesTheStreamRelativeToBase) {
    const SeekCase &c = GetParam();
    MemoryStream stream(std::vector<uint8_t>(7000, 0), c.startPosition);
    stream.failSeeks = c.failingStream;
    // The third value is the base plus the caller's size, in 64 bits so that the sum cannot
    // overflow. Here it is 6000, and the SEEK_END rows still expect the stream's own 7000.
    TiffStreamRecord record{&stream, c.base, int64_t{c.base} + 5000, false};

    toff_t result = zirconv::tiff::TiffStreamSeek(&record, c.offset, c.whence);

    EXPECT_EQ(static_cast<int64_t>(result), c.expected);
    // A refused request must not reach the stream at all; an accepted one takes a single seek.
    EXPECT_EQ(stream.seekCalls, c.streamCalled ? 1 : 0);
    EXPECT_EQ(stream.pos, c.positionAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, TiffStreamSeekCallback, ::testing::ValuesIn(kSeekCases),
                         [](const ::testing::TestParamInfo<SeekCase> &info) {
                             return std::string(info.param.name);
                         });

// The stream holds five bytes and starts at index 2, so the reads yield 3 and 4, then the lone 5,
// then nothing.
TEST(TiffStreamCallbacks, ReadAndWritePassTheStreamsCountsOn) {
    MemoryStream stream(std::vector<uint8_t>{1, 2, 3, 4, 5}, 2);
    TiffStreamRecord record{&stream, 2, 5, false};
    uint8_t buffer[8] = {};

    EXPECT_EQ(zirconv::tiff::TiffStreamRead(&record, buffer, 2), 2);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffer[1], 4);
    EXPECT_EQ(zirconv::tiff::TiffStreamRead(&record, buffer, 8), 1) << "short read at the end";
    EXPECT_EQ(zirconv::tiff::TiffStreamRead(&record, buffer, 8), 0);
    // A failing stream reads as nothing read, a short read for libtiff.
    stream.failReads = true;
    EXPECT_EQ(zirconv::tiff::TiffStreamRead(&record, buffer, 8), 0);
    int readsSoFar = stream.readCalls;
    // 2^31 is one more than the largest int32_t, the type in which a stream returns its count, so
    // the request is turned down without a call.
    EXPECT_EQ(zirconv::tiff::TiffStreamRead(&record, buffer, tmsize_t{1} << 31), 0)
        << "more than a stream can deliver in one call";
    EXPECT_EQ(stream.readCalls, readsSoFar);

    const uint8_t data[3] = {7, 8, 9};
    // The cast is needed because libtiff has one function type for reading and writing, whose
    // buffer is not const.
    EXPECT_EQ(zirconv::tiff::TiffStreamWrite(&record, const_cast<uint8_t *>(data), 3), 3);
    stream.failWritesFrom = 1;
    // A failed write is reported as 0 bytes written, in line with the failed read above.
    EXPECT_EQ(zirconv::tiff::TiffStreamWrite(&record, const_cast<uint8_t *>(data), 3), 0);
}

TEST(TiffStreamOpen, StreamFailingDuringAStripReadFailsTheRead) {
    const TestImage image{PixelLayout::Rgb8, COMPRESSION_NONE, 40, 12, 3};
    std::vector<uint8_t> tiff = tiffBytesFromLibtiff({image});
    MemoryStream stream(embed(tiff, 1000), 1000);
    TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "memory", "r", static_cast<int32_t>(tiff.size()));
    ASSERT_NE(tif, nullptr);
    // Failing starts only after the open has read the directory, so the error falls on the strip's
    // 40 * 3 * 12 = 1440 bytes of pixels.
    stream.failReads = true;
    std::vector<uint8_t> line(scanlineBytes(image));
    EXPECT_EQ(ZirConv_TIFFReadScanline(tif, line.data(), 0, 0), -1);
    // Once the stream recovers the rows read again.
    stream.failReads = false;
    // Asking for the same row again shows that the failed strip was not kept as if it had been
    // loaded.
    ASSERT_EQ(ZirConv_TIFFReadScanline(tif, line.data(), 0, 0), 1);
    EXPECT_EQ(line, expectedScanline(image, 0));
    ZirConv_TIFFClose(tif);
}

TEST(TiffStreamCallbacks, SizeIsTheCallersAndMappingIsRefused) {
    MemoryStream stream(std::vector<uint8_t>(10, 0));
    TiffStreamRecord record{&stream, 4, 4 + 5000, false};
    EXPECT_EQ(zirconv::tiff::TiffStreamSize(&record), 5000u);
    // Here the size works out as (4 - 20) - 4 = -20. The result type is unsigned, so passing that
    // on would look like an enormous file; 0 is expected instead.
    TiffStreamRecord negative{&stream, 4, 4 - 20, false};
    EXPECT_EQ(zirconv::tiff::TiffStreamSize(&negative), 0u);

    void *base = &record;
    toff_t size = 123;
    // Returning 0 tells libtiff that there is no mapping, so it falls back on the read and seek
    // callbacks.
    EXPECT_EQ(zirconv::tiff::TiffStreamMap(&record, &base, &size), 0);
    zirconv::tiff::TiffStreamUnmap(&record, base, size);
    EXPECT_EQ(stream.readCalls + stream.seekCalls, 0);
}

TEST(TiffStreamCallbacks, CloseFreesTheRecordButNotTheStream) {
    MemoryStream stream(std::vector<uint8_t>(10, 0));
    // Allocated with new because the close callback deletes it. The final false says that no open
    // is in progress, so the record is the callback's to free.
    auto *record = new TiffStreamRecord{&stream, 0, 10, false};
    EXPECT_EQ(zirconv::tiff::TiffStreamClose(record), 0);  // freed: a leak would show under ASan
    EXPECT_EQ(stream.closeCalls, 0);
}

TEST(TiffStreamCallbacks, CloseDuringTheOpenLeavesFreeingToTheOpen) {
    // If libtiff closes its client during an open that then fails, the open
    // still frees the record afterwards: the close must not free it as well.
    MemoryStream stream(std::vector<uint8_t>(10, 0));
    // The final true marks an open still in progress, which makes the callback return without
    // deleting the record.
    auto record = std::make_unique<TiffStreamRecord>(TiffStreamRecord{&stream, 0, 10, true});
    EXPECT_EQ(zirconv::tiff::TiffStreamClose(record.get()), 0);
    record.reset();  // a double free here if the close had freed it
    EXPECT_EQ(stream.closeCalls, 0);
}

// One way for an open to fail: the bytes behind the filler, the mode, and the point from which the
// stream's writes fail.
struct FailedOpenCase {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *mode;
    int64_t failWritesFrom;
};

std::vector<FailedOpenCase> failedOpenCases() {
    std::vector<uint8_t> tiff = smallTiff();
    // Just the header, whose directory offset points past these 8 bytes to data that is not there.
    std::vector<uint8_t> headerOnly(tiff.begin(), tiff.begin() + 8);
    std::vector<uint8_t> notTiff(300);
    // The pattern starts with 0 and 37, which is neither of the byte-order marks II and MM that a
    // TIFF begins with.
    for (size_t i = 0; i < notTiff.size(); ++i) notTiff[i] = static_cast<uint8_t>(i * 37);
    return {
        {"NotATiff", notTiff, "r", -1},
        {"EmptyStream", {}, "r", -1},
        {"HeaderWithoutDirectory", headerOnly, "r", -1},
        {"BadMode", tiff, "q", -1},
        {"HeaderCannotBeWritten", {}, "w", 0},
    };
}

class TiffStreamFailedOpen : public ::testing::TestWithParam<FailedOpenCase> {};

TEST_P(TiffStreamFailedOpen, ReturnsNullAndLeavesTheStreamUsable) {
    const FailedOpenCase &c = GetParam();
    // The filler is there for the empty cases too, so the stream always has a byte at position 0
    // for the final read.
    MemoryStream stream(embed(c.bytes, 1000), 1000);
    stream.failWritesFrom = c.failWritesFrom;
    // The record is freed exactly once: ASan reports a leak or a double free.
    EXPECT_EQ(
        ZirConv_TIFF_StreamOpen(&stream, "memory", c.mode, static_cast<int32_t>(c.bytes.size())),
        nullptr);
    EXPECT_EQ(stream.closeCalls, 0);
    uint8_t byte = 0;
    // Reading the first filler byte after the failure shows that the stream still works and that
    // its start was not overwritten.
    EXPECT_EQ(stream.Seek(0, 0), 0);
    EXPECT_EQ(stream.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 0x5A);
}

INSTANTIATE_TEST_SUITE_P(Cases, TiffStreamFailedOpen, ::testing::ValuesIn(failedOpenCases()),
                         [](const ::testing::TestParamInfo<FailedOpenCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(TiffStreamOpen, StreamWithoutAPositionIsOnlyAsked) {
    MemoryStream stream(embed(smallTiff(), 1000), 1000);
    stream.failSeeks = true;
    EXPECT_EQ(ZirConv_TIFF_StreamOpen(&stream, "memory", "r", 5000), nullptr);
    // The single seek is the question where the stream stands. Without an answer there is no base
    // to count from, so the open gives up before any read or write.
    EXPECT_EQ(stream.seekCalls, 1);
    EXPECT_EQ(stream.readCalls, 0);
    EXPECT_TRUE(stream.writeSizes.empty());
    EXPECT_EQ(stream.pos, 1000);
}

TEST(TiffStreamOpen, NullStreamOrModeIsRefused) {
    EXPECT_EQ(ZirConv_TIFF_StreamOpen(nullptr, "memory", "r", 10), nullptr);
    MemoryStream stream(smallTiff());
    EXPECT_EQ(ZirConv_TIFF_StreamOpen(&stream, "memory", nullptr, 10), nullptr);
    // Both refusals come before the stream is touched, even the one where the stream itself is
    // valid.
    EXPECT_EQ(stream.seekCalls + stream.readCalls, 0);
}

TEST(TiffStreamOpen, NullNameStillOpens) {
    std::vector<uint8_t> tiff = smallTiff();
    // No filler this time, so the base is 0 and TIFF offsets equal stream positions.
    MemoryStream stream(tiff);
    TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, nullptr, "r", static_cast<int32_t>(tiff.size()));
    ASSERT_NE(tif, nullptr);
    // The handle is an ordinary libtiff one, so plain libtiff calls can read through the host's
    // stream.
    expectImageWithLibtiff(tif, kSmallImage);
    ZirConv_TIFFClose(tif);
}

}  // namespace
}  // namespace zirconv_test
