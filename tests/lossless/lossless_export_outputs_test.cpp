// The four outputs of the lossless export write the same file; the memory
// output never writes past its buffer and tells the size a file needs; a
// failing write is a status.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lossless/lossless_export_helpers.h"
#include "support/memory_stream.h"
#include "support/test_files.h"

namespace lossless_export_test {
namespace {

// 301 * 97 * 3 = 87591 samples, or 175182 bytes at 2 bytes each. The fixed seed gives the tests
// the same source image.
SourceImage sample() {
    return SourceImage::mixed(301, 97, 3, 16, 2, 21);
}

// Byte count of the stored file, so other outputs can be compared with it.
std::vector<uint8_t> memoryFile(const SourceImage &image, const ZirConvLosslessEncodeOptions &o) {
    Encoded encoded = encodeToMemory(image, &o);
    // EXPECT and not ASSERT, because a googletest ASSERT returns without a value and so only works
    // in a void function. After a failure the caller still gets whatever file there is.
    EXPECT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
    return encoded.file;
}

TEST(LosslessExportOutputs, FileStreamAndCStreamWriteTheMemoryFile) {
    SourceImage image = sample();
    // Restarts every 10 rows do not divide the 97 rows, so the last interval has only 7.
    ZirConvLosslessEncodeOptions options = encodeOptions(5, 1, 10);
    std::vector<uint8_t> expected = memoryFile(image, options);
    // Stops the test if the file is too small, since the comparisons below are meant to cover
    // output that arrives in pieces.
    ASSERT_GT(expected.size(), 65536u * 2) << "should span several output pieces";

    // Host stream, at its position after 3 bytes already there.
    zirconv_test::MemoryStream host(std::vector<uint8_t>{1, 2, 3}, 3);
    EXPECT_EQ(
        ZirConv_LosslessJPEG_Encode_ToStream(&host, image.bytes.data(), 2, image.width,
                                             image.height, 3, 16, image.stride, &options, nullptr),
        ZIRCONV_OK);
    // The file must start at offset 3, where the stream stood, so the comparison skips the bytes
    // that were there before.
    EXPECT_EQ(std::vector<uint8_t>(host.data.begin() + 3, host.data.end()), expected);
    // The sum is zero only if each count is: the encoder needs nothing but writes, and closing the
    // stream stays with the host.
    EXPECT_EQ(host.readCalls + host.seekCalls + host.closeCalls, 0);

    CSink c;
    // The struct refers to the sink c, which has to outlive the encode.
    ZirConvCStream cstream = c.stream();
    EXPECT_EQ(
        ZirConv_LosslessJPEG_Encode_ToCStream(&cstream, image.bytes.data(), 2, image.width,
                                              image.height, 3, 16, image.stride, &options, nullptr),
        ZIRCONV_OK);
    EXPECT_EQ(c.bytes, expected);

    // Descriptor: written at its position, left open after the file.
    zirconv_test::TempFile file("out.jpg");
    int fd = file.openForWriting();
    ASSERT_GE(fd, 0);
    // Moves the position to 2, so an encoder that went back to the start would overwrite these
    // bytes and fail the checks below.
    ASSERT_EQ(zirconv_test::writeHandle(fd, "xy", 2), 2);
    EXPECT_EQ(
        ZirConv_LosslessJPEG_Encode_ToFile(fd, image.bytes.data(), 2, image.width, image.height, 3,
                                           16, image.stride, &options, nullptr),
        ZIRCONV_OK);
    // Origin 1 is the current position, so this moves nothing and returns where the encode ended:
    // the file plus the 2 bytes before it. It also needs the descriptor to be still open.
    EXPECT_EQ(zirconv_test::seekHandle(fd, 0, 1), static_cast<int32_t>(expected.size() + 2));
    // Closed before the file is read back; success here shows that the encoder had not closed it
    // already.
    EXPECT_EQ(zirconv_test::closeHandle(fd), 0);
    std::vector<uint8_t> written = zirconv_test::readFile(file.path());
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 2, written.end()), expected);
}

TEST(LosslessExportOutputs, MemoryBufferNeverOverrunAndNeededSizeReported) {
    SourceImage image = sample();
    ZirConvLosslessEncodeOptions options = encodeOptions(2);
    std::vector<uint8_t> expected = memoryFile(image, options);
    const size_t n = expected.size();
    constexpr size_t kGuard = 32;
    // The edge lies between n - 1, which must fail, and n, which must succeed. Capacity 0 works as
    // a pure size query.
    for (size_t capacity : {size_t{0}, size_t{1}, size_t{2000}, size_t{65536}, n - 1, n, n + 10}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        // The 32 extra bytes lie past the capacity the encoder is told of, so an overrun lands in
        // them and shows as a changed pattern. They also keep data() non-null at capacity 0.
        std::vector<uint8_t> buffer(capacity + kGuard, 0xA5);
        size_t written = 12345;
        ZirConvMessage message = {sizeof message, {}};
        ZirConvStatus status = ZirConv_LosslessJPEG_Encode_ToMemory(
            buffer.data(), capacity, &written, image.bytes.data(), 2, image.width, image.height, 3,
            16, image.stride, &options, &message);
        // The full size comes back whether or not the file fits, so a caller can allocate that
        // much and call again.
        EXPECT_EQ(written, n);
        for (size_t i = capacity; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xA5) << "byte " << i;
        if (capacity >= n) {
            EXPECT_EQ(status, ZIRCONV_OK);
            EXPECT_STREQ(message.text, "");
            // Compares only the first n bytes; at n + 10 the buffer is longer than the file.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
        } else {
            EXPECT_EQ(status, ZIRCONV_BUFFER_TOO_SMALL);
            // The text must contain the needed size in decimal, the same number as in written.
            EXPECT_NE(std::strstr(message.text, std::to_string(n).c_str()), nullptr)
                << message.text;
        }
    }
}

TEST(LosslessExportOutputs, RefusedWriteIsAnIoError) {
    SourceImage image = sample();
    ZirConvLosslessEncodeOptions options = encodeOptions();
    for (int accepted : {0, 1}) {
        SCOPED_TRACE("writes accepted " + std::to_string(accepted));
        zirconv_test::MemoryStream host;
        // Index of the first write to fail: 0 refuses the first one, 1 lets one through. The
        // refused write is recorded as well, so the list must end with one entry more than was
        // accepted.
        host.failWritesFrom = accepted;
        ZirConvMessage message = {sizeof message, {}};
        EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToStream(&host, image.bytes.data(), 2, image.width,
                                                       image.height, 3, 16, image.stride, &options,
                                                       &message),
                  ZIRCONV_IO_ERROR);
        EXPECT_STRNE(message.text, "");
        // Nothing is written after the refused write.
        EXPECT_EQ(host.writeSizes.size(), static_cast<size_t>(accepted + 1));

        CSink c;
        // The same limit for the C sink, given as the number of writes it takes.
        c.acceptWrites = accepted;
        ZirConvCStream cstream = c.stream();
        EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToCStream(&cstream, image.bytes.data(), 2,
                                                        image.width, image.height, 3, 16,
                                                        image.stride, &options, nullptr),
                  ZIRCONV_IO_ERROR);
    }
    // A descriptor open for reading only.
    zirconv_test::TempFile file(std::vector<uint8_t>{0}, "in.bin");
    // A valid descriptor, so it passes the argument check that -1 fails, and the error arises only
    // when the write is tried.
    int fd = file.openForReading();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(
        ZirConv_LosslessJPEG_Encode_ToFile(fd, image.bytes.data(), 2, image.width, image.height, 3,
                                           16, image.stride, &options, nullptr),
        ZIRCONV_IO_ERROR);
    zirconv_test::closeHandle(fd);
}

}  // namespace
}  // namespace lossless_export_test
