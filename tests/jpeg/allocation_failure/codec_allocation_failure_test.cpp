// Imports and exports whose memory runs out: the C runtime's malloc is
// replaced by one that refuses on request, which is how libjpeg's own
// allocations (and the comment copy) are made to fail.
#include <gtest/gtest.h>
#include <jerror.h>
#include <jpeglib.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpeg_test_support.h"
#include "support/memory_stream.h"

extern "C" void *__libc_malloc(size_t size);

namespace {

std::atomic<bool> refuseAll{false};
std::atomic<size_t> refuseSize{0};  // 0: no size is refused

}  // namespace

// glibc's own allocator behind it, so its free, calloc and realloc still fit.
extern "C" void *malloc(size_t size) noexcept {
    if (refuseAll.load(std::memory_order_relaxed)) return nullptr;
    const size_t refused = refuseSize.load(std::memory_order_relaxed);
    if (refused != 0 && size == refused) return nullptr;
    return __libc_malloc(size);
}

namespace {

using namespace jpeg_test;
using zirconv_test::MemoryStream;

std::vector<std::string> shown;

// Memory is given again before anything is recorded: the record needs some.
void allowAndRecord(const char *caption, const char *text) {
    refuseAll = false;
    refuseSize = 0;
    shown.push_back(std::string(caption) + " " + text);
}

class CodecAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override {
        shown.clear();
        previous_ = ZirConv_SetMessageHandler(allowAndRecord);
    }
    void TearDown() override {
        refuseAll = false;
        refuseSize = 0;
        ZirConv_SetMessageHandler(previous_);
    }

private:
    ZirConvMessageHandler previous_ = nullptr;
};

// The decompressor cannot even be created: what the caller left in the
// comment cells must be cleared, not freed.
TEST_F(CodecAllocationFailure, ImportWhoseDecompressorCannotBeCreated) {
    const std::vector<uint8_t> jpeg = encodeWithLibjpeg(makePicture(8, 8, 3), EncodeOptions{});
    MemoryStream stream(jpeg);
    std::vector<uint8_t> buffer(24 * 8, 0x5C);
    char notFromMalloc = 0;
    char *comment = &notFromMalloc;
    int32_t length = 7;

    refuseAll = true;
    const int32_t result = ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 24, nullptr,
                                                          &comment, &length);
    refuseAll = false;

    EXPECT_EQ(result, 0);
    EXPECT_EQ(comment, nullptr);
    EXPECT_EQ(length, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "JPEG error: " + libjpegMessage(JERR_OUT_OF_MEMORY, {0}));
    EXPECT_EQ(stream.readCalls, 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(24 * 8, 0x5C));
}

// No copy of the comment can be had: the import fails with its own case
// number and hands nothing over.
TEST_F(CodecAllocationFailure, ImportWhoseCommentCannotBeCopied) {
    const std::string body(12345, 'k');  // a size libjpeg itself does not ask for
    EncodeOptions options;
    options.comments = {body};
    const std::vector<uint8_t> jpeg = encodeWithLibjpeg(makePicture(8, 8, 3), options);
    MemoryStream stream(jpeg);
    std::vector<uint8_t> buffer(24 * 8);
    char *comment = nullptr;
    int32_t length = 0;

    refuseSize = body.size() + 1;
    const int32_t result = ZirConv_JPEG_Import_FromStream(&stream, buffer.data(), 0, 0, 24, nullptr,
                                                          &comment, &length);
    refuseSize = 0;

    EXPECT_EQ(result, 0);
    EXPECT_EQ(comment, nullptr);
    EXPECT_EQ(length, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "JPEG error: " + libjpegMessage(JERR_OUT_OF_MEMORY, {100}));
}

TEST_F(CodecAllocationFailure, ExportWhoseCompressorCannotBeCreated) {
    std::vector<uint8_t> pixels(24 * 8, 0x80);
    MemoryStream stream(std::vector<uint8_t>(4, 0xAB), 4);

    refuseAll = true;
    const int32_t result =
        ZirConv_JPEG_Export_ToStream(&stream, pixels.data(), 8, 8, 24, 75, nullptr, "c", 1);
    refuseAll = false;

    EXPECT_EQ(result, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "JPEG error: " + libjpegMessage(JERR_OUT_OF_MEMORY, {0}));
    EXPECT_TRUE(stream.writeSizes.empty());
    EXPECT_EQ(stream.data, std::vector<uint8_t>(4, 0xAB));
}

}  // namespace
