// The handle entry points when the read-ahead memory cannot be had: the
// import gives up before touching the caller's handle.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "jpeg_test_support.h"
#include "support/test_files.h"

namespace {
bool refuseNothrowArrays = false;
}

// The read-ahead memory is the only nothrow array allocation on the way, so
// refusing those is how a test makes it fail.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    if (refuseNothrowArrays) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using namespace jpeg_test;

TEST(ImportReadAheadMemory, MissingMemoryFailsWithoutTouchingTheHandle) {
    const std::vector<uint8_t> jpeg = encodeWithLibjpeg(makePicture(16, 16, 3), EncodeOptions{});
    zirconv_test::TempFile file(jpeg);
    int fd = file.openForReading();
    zirconv_test::seekHandle(fd, 3, 0);
    std::vector<uint8_t> buffer(48 * 16, 0x77);
    char sentinel = 0;
    char *comment = &sentinel;
    int32_t length = 5;
    MessageCapture messages;
    ProgressLog::values.clear();

    refuseNothrowArrays = true;
    int32_t first = ZirConv_JPEG_Import(fd, buffer.data(), 0, 0, 48, ProgressLog::record);
    int32_t second =
        ZirConv_JPEG_Import2(fd, buffer.data(), 0, 0, 48, ProgressLog::record, &comment, &length);
    refuseNothrowArrays = false;

    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(zirconv_test::seekHandle(fd, 0, 1), 3);  // still open, not moved
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(ProgressLog::values.empty());
    EXPECT_EQ(comment, &sentinel);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(buffer, std::vector<uint8_t>(48 * 16, 0x77));

    // With memory the same handle imports fine from where it stands.
    zirconv_test::seekHandle(fd, 0, 0);
    EXPECT_EQ(ZirConv_JPEG_Import(fd, buffer.data(), 0, 0, 48, nullptr), 1);
    zirconv_test::closeHandle(fd);
}

}  // namespace
