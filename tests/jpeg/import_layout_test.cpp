// Every import entry point against libjpeg's own decoding of the same data,
// over picture kinds, coding processes and buffer strides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jpeg_test_support.h"
#include "support/memory_stream.h"
#include "support/test_files.h"

using namespace jpeg_test;
using zirconv_test::MemoryStream;
using zirconv_test::TempFile;

namespace {

// The order matters: layoutName uses the enumerator's value as an index into its table of names.
enum class Entry { Import, Import2, FromStream };

struct LayoutCase {
    const char *name;
    Kind kind;
    int width, height;
    bool progressive;
    int lumaH, lumaV;
    int restartInterval;
    int strideExtra;  // added to the decoded row's size; negative cuts rows short
};

// Holds for the decoded picture as well as for the encoder's input: by default libjpeg turns YCbCr
// into RGB and YCCK into CMYK, which keeps the count. Both three-component kinds take the default
// branch.
int componentsOf(Kind kind) {
    switch (kind) {
        case Kind::Gray:
            return 1;
        case Kind::Cmyk:
        case Kind::Ycck:
            return 4;
        default:
            return 3;
    }
}

// With 2x2 luma sampling an MCU covers 16x16 pixels, so a 37x23 picture needs 3x2 of them, and
// those at the right and bottom edges are only partly picture.
const LayoutCase kLayoutCases[] = {
    {"gray", Kind::Gray, 37, 23, false, 1, 1, 0, 0},
    {"gray_tail", Kind::Gray, 37, 23, false, 1, 1, 0, 5},
    {"gray_progressive", Kind::Gray, 64, 40, true, 1, 1, 0, 3},
    {"colour_420", Kind::YCbCr, 37, 23, false, 2, 2, 0, 0},
    {"colour_420_tail", Kind::YCbCr, 37, 23, false, 2, 2, 0, 7},
    {"colour_422_tail", Kind::YCbCr, 50, 17, false, 2, 1, 0, 1},
    {"colour_444", Kind::YCbCr, 33, 9, false, 1, 1, 0, 0},
    {"colour_progressive", Kind::YCbCr, 81, 45, true, 2, 2, 0, 4},
    {"colour_restarts", Kind::YCbCr, 70, 30, false, 2, 2, 1, 0},
    {"colour_rgb_coded", Kind::RgbColourSpace, 29, 14, false, 1, 1, 0, 2},
    {"colour_short_stride", Kind::YCbCr, 20, 6, false, 2, 2, 0, -7},
    {"colour_stride_one_pixel_short", Kind::YCbCr, 20, 6, false, 2, 2, 0, -3},
    {"cmyk", Kind::Cmyk, 31, 19, false, 1, 1, 0, 0},
    {"cmyk_tail", Kind::Cmyk, 31, 19, false, 1, 1, 0, 6},
    {"ycck_progressive", Kind::Ycck, 40, 24, true, 2, 2, 0, 0},
};

class ImportLayout : public ::testing::TestWithParam<std::tuple<LayoutCase, Entry>> {};

// A stride below the row size still has to succeed. In colour_short_stride a row has 20 * 3 = 60
// bytes and the stride is 53, so rows are cut there instead of running into their neighbours.
TEST_P(ImportLayout, MatchesLibjpegDecodeAndLeavesRowTails) {
    const LayoutCase &c = std::get<0>(GetParam());
    const Entry entry = std::get<1>(GetParam());
    EncodeOptions options;
    options.kind = c.kind;
    options.progressive = c.progressive;
    options.lumaH = c.lumaH;
    options.lumaV = c.lumaV;
    options.restartInterval = c.restartInterval;
    const std::vector<uint8_t> jpeg =
        encodeWithLibjpeg(makePicture(c.width, c.height, componentsOf(c.kind)), options);
    const Picture reference = decodeWithLibjpeg(jpeg);
    // Stride and buffer size are computed from this count, so a mismatch ends the test at once.
    ASSERT_EQ(reference.components, componentsOf(c.kind));

    const int32_t stride = reference.width * reference.components + c.strideExtra;
    // Import is expected to put the first picture row first. The other two entries store it last,
    // and expectedBuffer then also wants three-component pixels in BGR order.
    const bool bottomUp = entry != Entry::Import;
    // The fill makes stray writes into a row's tail visible: gray_tail has 37 picture bytes in a
    // stride of 42, so the last 5 bytes of a row must still be 0xA5.
    std::vector<uint8_t> buffer(static_cast<size_t>(stride) * reference.height, 0xA5);

    // Has to exist before the import runs, or messages would go to the handler installed earlier.
    MessageCapture messages;
    int32_t result;
    if (entry == Entry::FromStream) {
        MemoryStream stream(jpeg);
        result = ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, stride, nullptr,
                                                nullptr, nullptr);
        // The counters are checked here because the stream ends with this block. An import may
        // only read from it.
        EXPECT_EQ(stream.seekCalls, 0);
        EXPECT_EQ(stream.closeCalls, 0);
        EXPECT_TRUE(stream.writeSizes.empty());
    } else {
        TempFile file(jpeg);
        int fd = file.openForReading();
        result =
            entry == Entry::Import
                ? ZirConv_JPEG_Import(fd, buffer.data(), 0, 0, stride, nullptr)
                : ZirConv_JPEG_Import2(fd, buffer.data(), 0, 0, stride, nullptr, nullptr, nullptr);
        // The import is expected to leave the descriptor open; it is closed while the temporary
        // file is still in scope.
        zirconv_test::closeHandle(fd);
    }
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(buffer, expectedBuffer(reference, bottomUp, stride, 0xA5));
}

// gtest needs unique names made of letters, digits and underscores, such as gray_tail_Import2.
std::string layoutName(const ::testing::TestParamInfo<std::tuple<LayoutCase, Entry>> &info) {
    static const char *entries[] = {"Import", "Import2", "FromStream"};
    return std::string(std::get<0>(info.param).name) + "_" +
           entries[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(AllKinds, ImportLayout,
                         ::testing::Combine(::testing::ValuesIn(kLayoutCases),
                                            ::testing::Values(Entry::Import, Entry::Import2,
                                                              Entry::FromStream)),
                         layoutName);

// Rows decoded straight into the buffer must not spill past it: the buffer
// ends right before a page that faults when touched.
TEST(ImportBounds, LastBufferRowEndsAtGuardPage) {
    // Neither 45 nor 13 is a multiple of the block size, so a decoder that stored whole blocks
    // would write beyond the picture: 13 rows take two 8-row blocks, 3 rows too many.
    for (Kind kind : {Kind::Gray, Kind::YCbCr, Kind::Cmyk}) {
        EncodeOptions options;
        options.kind = kind;
        options.lumaH = options.lumaV = kind == Kind::YCbCr ? 2 : 1;
        const std::vector<uint8_t> jpeg =
            encodeWithLibjpeg(makePicture(45, 13, componentsOf(kind)), options);
        const Picture reference = decodeWithLibjpeg(jpeg);
        const int32_t stride = reference.width * reference.components;
        const size_t size = static_cast<size_t>(stride) * reference.height;
        // Top-down, the last decoded row lies against the guard page; bottom-up, the first one
        // does.
        for (bool bottomUp : {false, true}) {
            GuardedBuffer buffer(size);
            MemoryStream stream(jpeg);
            TempFile file(jpeg);
            int fd = file.openForReading();
            int32_t result = bottomUp
                                 ? ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0,
                                                                  stride, nullptr, nullptr, nullptr)
                                 : ZirConv_JPEG_Import(fd, buffer.data(), 0, 0, stride, nullptr);
            zirconv_test::closeHandle(fd);
            EXPECT_EQ(result, 1);
            // The stride equals the row size, so there are no tails and the fill value 0 never
            // shows.
            EXPECT_EQ(std::vector<uint8_t>(buffer.data(), buffer.data() + size),
                      expectedBuffer(reference, bottomUp, stride, 0));
        }
    }
}

}  // namespace
