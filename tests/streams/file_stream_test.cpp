/*
 * Checks the file stream and some platform helpers against real temporary files. A fixture with
 * one open 100000-byte file serves both a table of scripted read and seek sessions and a few
 * single tests. A scripted step compares what the caller gets back, how many operating-system
 * reads that cost and, where given, the position of the descriptor afterwards. The expected
 * numbers rest on a read-ahead window of 32000 bytes, so another size means working out the
 * scripts again. The remaining tests cover streams without a handle, streams opened by name,
 * 32-bit position limits, rounding and the free stream functions.
 */
#include "streams/file_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/mul_div.h"
#include "streams/stream_io.h"
#include "support/memory_stream.h"
#include "support/test_files.h"

using zirconv::FileStream;
using zirconv::platform::fileReadCallCount;
using zirconv_test::TempFile;

namespace {

std::vector<uint8_t> patterned(size_t n) {
    std::vector<uint8_t> v(n);
    // i * 7 alone repeats every 256 bytes, so i / 251 is added to make data from a wrong offset
    // visible: byte 0 is 0, byte 256 is 1793 & 0xFF = 1, and byte 32000, one window further on, is
    // 127.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return v;
}

// A 100000-byte file whose byte i is patterned(i).
struct HundredK : ::testing::Test {
    // The order of these members matters: file is built from bytes and fd from file. The
    // destructor body closes fd before file is destroyed.
    std::vector<uint8_t> bytes = patterned(100000);
    TempFile file{bytes, "hundred.bin"};
    int fd = file.openForReading();
    ~HundredK() override { zirconv_test::closeHandle(fd); }
    // Seeking zero bytes from the current position (origin 1) reports where the handle stands
    // without moving it, so the check does not disturb the session.
    int32_t osPosition() const { return zirconv_test::seekHandle(fd, 0, 1); }
    bool same(const std::vector<uint8_t> &got, size_t from) const {
        // This form of std::equal takes its length from got alone, so from + got.size() must not
        // exceed the 100000 bytes held.
        return std::equal(got.begin(), got.end(), bytes.begin() + static_cast<long>(from));
    }
};

// One step of a scripted session on a read-ahead stream over the file.
struct Step {
    enum Kind { Read, Seek } kind;
    int32_t a;           // count to read, or seek offset
    int32_t origin;      // seek origin
    int32_t expect;      // result
    int32_t dataFrom;    // first file position a read should deliver (-1: none)
    int osReads;         // operating-system reads the step may make
    int32_t osPosition;  // file position after the step (-1: don't check)
};

struct Script {
    const char *name;
    int32_t startAt;
    std::vector<Step> steps;
    int32_t positionAfterRelease;
};

class ReadAheadScripts : public HundredK, public ::testing::WithParamInterface<Script> {};

TEST_P(ReadAheadScripts, BehavesAsScripted) {
    const Script &s = GetParam();
    ASSERT_EQ(zirconv_test::seekHandle(fd, s.startAt, 0), s.startAt);
    {
        // The stream lives only in this block. Its destruction has to come before the final
        // position check, because until then the handle may stand far ahead of what the caller has
        // consumed.
        FileStream stream(fd, 1);
        ASSERT_TRUE(stream.IsOpen());
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step &st = s.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            uint64_t before = fileReadCallCount();
            if (st.kind == Step::Read) {
                std::vector<uint8_t> got(static_cast<size_t>(st.a));
                int32_t n = zirconv::StreamRead(&stream, got.data(), static_cast<uint32_t>(st.a));
                EXPECT_EQ(n, st.expect);
                // Testing n first keeps a -1 result from being cast to a huge size in the resize
                // below.
                if (n > 0 && st.dataFrom >= 0) {
                    got.resize(static_cast<size_t>(n));
                    EXPECT_TRUE(same(got, static_cast<size_t>(st.dataFrom)));
                }
            } else {
                EXPECT_EQ(zirconv::StreamSeek(&stream, st.a, st.origin), st.expect);
            }
            EXPECT_EQ(fileReadCallCount() - before, static_cast<uint64_t>(st.osReads));
            if (st.osPosition >= 0) {
                EXPECT_EQ(osPosition(), st.osPosition);
            }
        }
    }
    // The caller's handle is still open and stands at the logical position.
    EXPECT_EQ(osPosition(), s.positionAfterRelease);
}

const Step R(int32_t count, int32_t expect, int32_t from, int osReads, int32_t pos = -1) {
    return {Step::Read, count, 0, expect, from, osReads, pos};
}
// A seek step expects zero operating-system reads, so a seek that empties the buffer must leave
// the refill to the next read.
const Step S(int32_t offset, int32_t origin, int32_t expect, int32_t pos = -1) {
    return {Step::Seek, offset, origin, expect, -1, 0, pos};
}

// The numbers follow from 32000-byte refills. Starting at 100, one refill moves the handle to
// 32100, and after 4096 + 904 bytes release puts it back at 5100. Draining the buffer exactly (10
// + 31990) refills at once, hence 64000. A request for 70000 takes three refills and leaves the
// handle at 96000. At 99990, the first read costs two calls: one delivers 10 bytes, the other
// finds the end. Seeking to 32000, the window's end, does not move the handle, but the next byte
// needs a refill.
INSTANTIATE_TEST_SUITE_P(
    FileStream, ReadAheadScripts,
    ::testing::Values(
        Script{"HandleMidFileReleasedAfterLastDelivered",
               100,
               {R(4096, 4096, 100, 1, 32100), R(904, 904, 4196, 0, 32100)},
               5100},
        Script{"ExactlyBufferedBytesRefillsAtOnce",
               0,
               {R(10, 10, 0, 1), R(31990, 31990, 10, 1, 64000), R(5, 5, 32000, 0)},
               32005},
        Script{"LargeRequestThreeRefills", 0, {R(70000, 70000, 0, 3, 96000)}, 70000},
        Script{"EndOfFileThenZeroForever",
               99990,
               {R(100, 10, 99990, 2), R(100, 0, -1, 1), R(100, 0, -1, 1)},
               100000},
        Script{"SeekBackInsideWindow",
               0,
               {R(50, 50, 0, 1), S(-10, 1, 40, 32000), R(10, 10, 40, 0)},
               50},
        Script{"SeekOutsideWindowEmptiesBuffer",
               0,
               {R(40000, 40000, 0, 2, 64000), S(0, 0, 0, 0), S(-10, 1, -1, 0), R(10, 10, 0, 1)},
               10},
        Script{"SeekBackToStartThenRelease", 0, {R(10, 10, 0, 1), S(0, 0, 0, 32000)}, 0},
        Script{"SeekFromEndAlwaysMoves",
               0,
               {R(10, 10, 0, 1), S(0, 2, 100000, 100000), R(1, 0, -1, 1)},
               100000},
        Script{"BadOriginChangesNothing",
               0,
               {R(10, 10, 0, 1), S(5, 3, -1, 32000), R(5, 5, 10, 0)},
               15},
        Script{"WindowEndIsInsideWindow",
               0,
               {R(10, 10, 0, 1), S(32000, 0, 32000, 32000), R(1, 1, 32000, 1)},
               32001}),
    [](const ::testing::TestParamInfo<Script> &info) { return std::string(info.param.name); });

TEST_F(HundredK, GetLengthMidReadKeepsPosition) {
    FileStream stream(fd, 1);
    std::vector<uint8_t> got(100);
    ASSERT_EQ(stream.Read(got.data(), 100), 100);
    EXPECT_EQ(stream.GetLength(), 100000);
    // The handle is back at the end of the window after the length query. Were it left elsewhere,
    // later refills would continue from the wrong place.
    EXPECT_EQ(osPosition(), 32000);
    ASSERT_EQ(stream.Read(got.data(), 100), 100);
    EXPECT_TRUE(same(got, 100));
}

TEST_F(HundredK, WriteAndCloseOnAttachedStream) {
    FileStream stream(fd, 1);
    uint8_t b = 0;
    EXPECT_EQ(stream.Write(&b, 1), 0);
    // Stream Write answers with a success flag and StreamWrite with a byte count, so a refusal is
    // 0 from both.
    EXPECT_EQ(zirconv::StreamWrite(&stream, &b, 1), 0u);
    // Close returns 0 but leaves an attached stream open and readable. A stream opened by name
    // does become closed, as CreateWriteReopenRead checks.
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_NE(stream.IsOpen(), 0);
    // The caller's handle survives the stream.
    EXPECT_EQ(stream.Read(&b, 1), 1);
}

TEST_F(HundredK, AttachWithoutReadAheadReadsDirectly) {
    FileStream stream(fd, 0);
    std::vector<uint8_t> got(10);
    uint64_t before = fileReadCallCount();
    EXPECT_EQ(stream.Read(got.data(), 10), 10);
    EXPECT_EQ(fileReadCallCount() - before, 1u);
    // With read-ahead off, the handle moves by just the 10 bytes requested, so the logical and the
    // operating-system position agree.
    EXPECT_EQ(osPosition(), 10);
    EXPECT_EQ(stream.GetPosition(), 10);
}

TEST(FileStreamClosed, HandleMinusOne) {
    FileStream stream(-1, 1);
    uint8_t b;
    EXPECT_EQ(stream.IsOpen(), 0);
    EXPECT_EQ(stream.Read(&b, 1), -1);
    EXPECT_EQ(stream.GetLength(), -1);
    EXPECT_EQ(stream.Close(), 0);
    FileStream other;
    // Attaching -1 to a default-constructed stream must end in the same closed state as passing -1
    // to the constructor.
    EXPECT_EQ(other.Attach(-1, 1), 0);
    EXPECT_EQ(other.Read(&b, 1), -1);
}

TEST(FileStreamNamed, CreateWriteReopenRead) {
    TempFile file("named.bin");
    std::vector<uint8_t> bytes = patterned(5000);
    {
        FileStream out;
        ASSERT_EQ(out.Create(file.path().c_str()), 1);
        EXPECT_EQ(out.Write(bytes.data(), 5000), 1);
        EXPECT_EQ(out.GetLength(), 5000);
        EXPECT_EQ(out.Close(), 0);
        EXPECT_EQ(out.IsOpen(), 0);
    }
    FileStream in;
    ASSERT_EQ(in.Open(file.path().c_str(), 1), 1);
    std::vector<uint8_t> got(6000);
    // Asking for more than the file holds yields the short count 5000, not a failure.
    EXPECT_EQ(in.Read(got.data(), 6000), 5000);
    got.resize(5000);
    EXPECT_EQ(got, bytes);
    uint8_t b;
    EXPECT_EQ(in.Write(&b, 1), 0);  // opened for reading: read-ahead refuses writes
}

// -1 from the operating system must not pass for the count 0xFFFFFFFF having
// been written. The count is refused before any byte of the buffer is read.
TEST(FileStreamNamed, WriteTooLargeToReportIsAFailure) {
    TempFile file("huge.bin");
    FileStream out;
    ASSERT_EQ(out.Create(file.path().c_str()), 1);
    uint8_t b = 0;
    EXPECT_EQ(out.Write(&b, 0xFFFFFFFFu), 0);
    EXPECT_EQ(zirconv::StreamWrite(&out, &b, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(out.GetLength(), 0);
}

TEST(FileStreamNamed, MissingFileStaysClosed) {
    FileStream in;
    EXPECT_EQ(in.Open("/nonexistent/zirconv/file", 1), 0);
    EXPECT_EQ(in.IsOpen(), 0);
    EXPECT_EQ(in.Create("/nonexistent/zirconv/file"), 0);
}

TEST(PlatformFileIo, PositionsBeyond32BitsAreRefused) {
    TempFile file(std::vector<uint8_t>(10), "big.bin");
    int fd = file.openForWriting();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(zirconv_test::setHandleLength(fd, 0x80000010LL));  // sparse
    EXPECT_EQ(zirconv::platform::fileSeek(fd, 5, 0), 5);
    // The end lies at 0x80000010, 17 above INT32_MAX, so an int32_t result cannot express it.
    EXPECT_EQ(zirconv::platform::fileSeek(fd, 0, 2), -1);
    EXPECT_EQ(zirconv_test::seekHandle(fd, 0, 1), 5) << "a refused seek must not move the file";
    // From position 5, INT32_MAX more would leave the 32-bit range and -6 would land at -1. Origin
    // 7 is none of 0, 1 and 2.
    EXPECT_EQ(zirconv::platform::fileSeek(fd, INT32_MAX, 1), -1);
    EXPECT_EQ(zirconv::platform::fileSeek(fd, -6, 1), -1);
    EXPECT_EQ(zirconv::platform::fileSeek(fd, 1, 7), -1);
    zirconv_test::closeHandle(fd);
}

// A host that starts a program on another thread while a file is open must
// not hand the library's descriptor on to it.
TEST(PlatformFileIo, OpenedFilesAreNotInheritedByNewPrograms) {
    TempFile file(std::vector<uint8_t>(10), "inherit.bin");
    // The elements of a braced list are evaluated in order before the loop starts, so both
    // descriptors are open at once and the read-only one is opened first.
    for (int32_t fd : {zirconv::platform::fileOpenForReading(file.path().c_str()),
                       zirconv::platform::fileCreate(file.path().c_str(), 0)}) {
        ASSERT_GE(fd, 0);
        EXPECT_FALSE(zirconv_test::handleIsInherited(fd));
        EXPECT_EQ(zirconv::platform::fileClose(fd), 0);
    }
}

TEST(PlatformMulDiv, RoundsHalvesUp) {
    using zirconv::platform::mulDiv;
    EXPECT_EQ(mulDiv(1, 100, 3), 33);
    EXPECT_EQ(mulDiv(2, 100, 3), 67);
    EXPECT_EQ(mulDiv(199, 100, 200), 100);
    EXPECT_EQ(mulDiv(1, 100, 200), 1);  // 0.5 rounds up
    // -0.5 becomes -1, so a half moves away from zero. The same value -1 also stands for a zero
    // divisor and for a quotient that does not fit, as the next two checks show.
    EXPECT_EQ(mulDiv(-1, 100, 200), -1);
    EXPECT_EQ(mulDiv(5, 5, 0), -1);
    EXPECT_EQ(mulDiv(INT32_MAX, INT32_MAX, 1), -1);
    // The product needs far more than 32 bits while the quotient fits, so the intermediate value
    // must be wider than int32_t.
    EXPECT_EQ(mulDiv(INT32_MAX, INT32_MAX, INT32_MAX), INT32_MAX);
}

TEST(StreamFunctions, PassTheStreamsResultsOn) {
    zirconv_test::MemoryStream m(patterned(10));
    uint8_t buf[20];
    EXPECT_EQ(zirconv::StreamRead(&m, buf, 20), 10);
    EXPECT_EQ(zirconv::StreamRead(&m, buf, 20), 0);
    EXPECT_EQ(zirconv::StreamSeek(&m, 3, 0), 3);
    EXPECT_EQ(zirconv::StreamWrite(&m, buf, 4), 4u);
    m.failWritesFrom = 0;
    EXPECT_EQ(zirconv::StreamWrite(&m, buf, 4), 0u);
    ByteStream &base = m;
    // Seeking to 3 and writing 4 bytes gives 7; the failed write has not moved the position.
    EXPECT_EQ(base.GetPosition(), 7);
}

}  // namespace
