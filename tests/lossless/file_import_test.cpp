// Imports from a caller's file descriptor: the descriptor is read from its
// position, stays open, and is left just after the last byte the decoder took
// (the decoder reads 4094-byte blocks, so that is a block boundary or the
// end of the file).
#include <gtest/gtest.h>

#include "gray_scan_writer.h"
#include "lossless_test_helpers.h"
#include "support/test_files.h"
#include "zirconv.h"

using namespace lossless_test;
using zirconv_test::TempFile;

namespace {

constexpr int32_t kBlock = 4094;

struct FileCase {
    const char *name;
    int width, height;
    size_t trailing;  // bytes after EOI
};

TEST(LosslessFileImport, DescriptorStandsAfterTheLastBlockTakenAndStaysOpen) {
    const FileCase cases[] = {
        {"small image, long tail", 8, 8, 20000},
        {"image over several blocks", 300, 90, 20000},
        {"image ending the file", 300, 90, 0},
    };
    for (const FileCase &c : cases) {
        Image image = patternImage(c.width, c.height);
        Bytes contents(100, 0x42);  // the caller's data before the image
        Bytes jpeg = grayPsv1File(image);
        contents.insert(contents.end(), jpeg.begin(), jpeg.end());
        contents.insert(contents.end(), c.trailing, 0x99);
        TempFile file(contents, "image.ljpg");
        int fd = file.openForReading();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(zirconv_test::seekHandle(fd, 100, 0), 100);

        GuardedBuffer buffer(c.width, c.height);
        EXPECT_EQ(ZirConv_LosslessJPEG_Import(fd, buffer.pixels(), c.width, c.height, buffer.stride,
                                              nullptr),
                  1)
            << c.name;
        for (int r = 0; r < c.height; ++r) {
            ASSERT_EQ(buffer.rowBytesOf(c.height - 1 - r), Bytes(image[r].begin(), image[r].end()))
                << c.name;
        }
        // EOI is the last byte the decoder needs; it took whole blocks up to it.
        int32_t blocks = (static_cast<int32_t>(jpeg.size()) + kBlock - 1) / kBlock;
        int32_t expected =
            std::min<int32_t>(100 + blocks * kBlock, static_cast<int32_t>(contents.size()));
        EXPECT_EQ(zirconv_test::seekHandle(fd, 0, 1), expected) << c.name;
        EXPECT_TRUE(zirconv_test::handleIsOpen(fd)) << c.name << ": descriptor closed";
        zirconv_test::closeHandle(fd);
    }
}

TEST(LosslessFileImport, UnusableDescriptorFails) {
    GuardedBuffer buffer(4, 4);
    EXPECT_EQ(ZirConv_LosslessJPEG_Import(-1, buffer.pixels(), 4, 4, buffer.stride, nullptr), 0);
    EXPECT_TRUE(buffer.rowUntouched(0));
}

}  // namespace
