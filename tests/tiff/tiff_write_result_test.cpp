// A host learns whether a TIFF it wrote is complete: the checked flush and
// close report the directory write that the scanline writes never see.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tiff/tiff_test_support.h"

namespace zirconv_test {
namespace {

// Holds at most `room` bytes; a write that would go past them fails.
class SmallStream : public MemoryStream {
public:
    explicit SmallStream(size_t room) : room_(room) {}
    int32_t Write(const void *buffer, uint32_t count) override {
        if (static_cast<size_t>(pos) + count > room_) return 0;
        return MemoryStream::Write(buffer, count);
    }

private:
    size_t room_;
};

const TestImage kImage{PixelLayout::Gray8, COMPRESSION_NONE, 8, 4, 3};
// The header and the pixel data fit; the directory does not.
constexpr size_t kRoomForPixelsOnly = 8 + 8 * 4;

struct WriteCase {
    const char *name;
    bool checkedClose;  // otherwise the flush, then the checked close
    size_t room;
    ZirConvStatus status;
};

class TiffWriteResult : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TiffWriteResult, ReportsWhetherTheDirectoryWasWritten) {
    const WriteCase &c = GetParam();
    SmallStream stream(c.room);
    TIFF *tif = ZirConv_TIFF_StreamOpen(&stream, "small", "w", 0);
    ASSERT_NE(tif, nullptr);
    writeImageThroughLibrary(tif, kImage);  // every row: 1
    EXPECT_EQ(ZirConv_TIFFFlushData(tif), 1);
    ZirConvMessage message{};
    message.size = sizeof message;
    if (!c.checkedClose) {
        EXPECT_EQ(ZirConv_TIFFFlush(tif, &message), c.status);
        EXPECT_EQ(std::strlen(message.text) > 0, c.status != ZIRCONV_OK) << message.text;
    }
    EXPECT_EQ(ZirConv_TIFFCloseChecked(tif, &message), c.status);
    EXPECT_EQ(std::strlen(message.text) > 0, c.status != ZIRCONV_OK) << message.text;
    EXPECT_EQ(stream.closeCalls, 0);

    MemoryStream written(stream.data);
    TIFF *reopened = ZirConv_TIFF_StreamOpen(&written, "reopened", "r",
                                             static_cast<int32_t>(stream.data.size()));
    EXPECT_EQ(reopened != nullptr, c.status == ZIRCONV_OK);
    if (reopened != nullptr) {
        expectImageThroughLibrary(reopened, kImage);
        EXPECT_EQ(ZirConv_TIFFCloseChecked(reopened, nullptr), ZIRCONV_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiffWriteResult,
    ::testing::Values(WriteCase{"flush_then_close_with_room", false, 1 << 20, ZIRCONV_OK},
                      WriteCase{"close_with_room", true, 1 << 20, ZIRCONV_OK},
                      WriteCase{"flush_then_close_out_of_room", false, kRoomForPixelsOnly,
                                ZIRCONV_IO_ERROR},
                      WriteCase{"close_out_of_room", true, kRoomForPixelsOnly, ZIRCONV_IO_ERROR}),
    [](const auto &info) { return std::string(info.param.name); });

// The error handler hears of the failure as well, and a named file's handle
// is closed with its descriptor.
TEST(TiffWriteResultByName, HandlerHearsAndTheFileIsComplete) {
    TempFile file("checked.tif");
    TIFF *tif = ZirConv_TIFFOpen(file.path().c_str(), "w");
    writeImageThroughLibrary(tif, kImage);
    EXPECT_EQ(ZirConv_TIFFCloseChecked(tif, nullptr), ZIRCONV_OK);
    OpenedTiff opened(OpenKind::Name, readFile(file.path()));
    expectImageThroughLibrary(opened.get(), kImage);

    receivedMessages().clear();
    ZirConvTIFFErrorHandler previous = ZirConv_TIFFSetErrorHandler(recordingErrorHandler);
    SmallStream stream(kRoomForPixelsOnly);
    tif = ZirConv_TIFF_StreamOpen(&stream, "small", "w", 0);
    writeImageThroughLibrary(tif, kImage);
    EXPECT_EQ(ZirConv_TIFFCloseChecked(tif, nullptr), ZIRCONV_IO_ERROR);
    ZirConv_TIFFSetErrorHandler(previous);
    EXPECT_FALSE(receivedMessages().empty());
}

TEST(TiffWriteResultArguments, NullHandle) {
    ZirConvMessage message{};
    message.size = sizeof message;
    EXPECT_EQ(ZirConv_TIFFFlush(nullptr, &message), ZIRCONV_BAD_ARGUMENT);
    EXPECT_EQ(ZirConv_TIFFCloseChecked(nullptr, &message), ZIRCONV_BAD_ARGUMENT);
}

}  // namespace
}  // namespace zirconv_test
