// A null pixel buffer given to an import or export: result 0 at once, with
// no message, whatever the stride, and the input, output and comment cells
// untouched (no named file created or truncated).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jpeg_test_support.h"
#include "support/memory_stream.h"
#include "support/test_files.h"

using namespace jpeg_test;
using zirconv_test::MemoryStream;
using zirconv_test::TempFile;

namespace {

// The input is a valid JPEG, so only the null buffer can account for the result 0. The strides are
// 16 pixels of 3 bytes, zero, and the same length negated.
TEST(NullPixelBuffer, ImportsFailWithoutReading) {
    const std::vector<uint8_t> jpeg = encodeWithLibjpeg(makePicture(16, 4, 3), EncodeOptions{});
    TempFile file(jpeg);
    for (int32_t stride : {48, 0, -48}) {
        MessageCapture messages;
        MemoryStream stream(jpeg);
        char sentinel = 0;
        // The address of a local and not null, so that a store of null would show too.
        char *comment = &sentinel;
        int32_t length = 5;
        EXPECT_EQ(ZirConv_JPEG_Import_FromStream(&stream, nullptr, 0, 0, stride, nullptr, &comment,
                                                 &length),
                  0);
        EXPECT_EQ(stream.readCalls, 0);
        EXPECT_EQ(comment, &sentinel);
        EXPECT_EQ(length, 5);

        int fd = file.openForReading();
        EXPECT_EQ(ZirConv_JPEG_Import(fd, nullptr, 0, 0, stride, nullptr), 0);
        EXPECT_EQ(ZirConv_JPEG_Import2(fd, nullptr, 0, 0, stride, nullptr, &comment, &length), 0);
        // Seeking by 0 from the current position returns that position without moving. One check
        // covers both handle calls above, since they share the handle, and it also needs the
        // handle to be still open.
        EXPECT_EQ(zirconv_test::seekHandle(fd, 0, 1), 0);
        zirconv_test::closeHandle(fd);
        EXPECT_TRUE(messages.messages().empty()) << "stride " << stride;
    }
}

TEST(NullPixelBuffer, ExportsFailWithoutWriting) {
    const std::string comment = "kept out";
    for (int32_t stride : {48, 0, -48}) {
        MessageCapture messages;
        MemoryStream stream;
        // Length 8 is the whole of the comment text, so the comment arguments agree and cannot be
        // what makes the call fail.
        EXPECT_EQ(ZirConv_JPEG_Export_ToStream(&stream, nullptr, 16, 4, stride, 75, nullptr,
                                               comment.data(), 8),
                  0);
        EXPECT_TRUE(stream.writeSizes.empty());

        // Opening a file for writing usually truncates it, so comparing these three bytes
        // afterwards catches an export that opens the file before it checks the buffer.
        TempFile existing(std::vector<uint8_t>{1, 2, 3});
        EXPECT_EQ(ZirConv_JPEG_Export(existing.path().c_str(), nullptr, 16, 4, stride, 75, nullptr),
                  0);
        EXPECT_EQ(ZirConv_JPEG_Export2(existing.path().c_str(), nullptr, 16, 4, stride, 75, nullptr,
                                       nullptr, 0),
                  0);
        EXPECT_EQ(zirconv_test::readFile(existing.path()), (std::vector<uint8_t>{1, 2, 3}));

        // Nothing may exist at this path beforehand, or the check below would fail although the
        // export created nothing.
        TempFile absent("absent.jpg");
        EXPECT_EQ(ZirConv_JPEG_Export(absent.path().c_str(), nullptr, 16, 4, stride, 75, nullptr),
                  0);
        EXPECT_FALSE(std::filesystem::exists(absent.path()));
        EXPECT_TRUE(messages.messages().empty()) << "stride " << stride;
    }
}

}  // namespace
