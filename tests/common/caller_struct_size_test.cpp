// Every size-prefixed struct is accepted at its first version's size and at
// the size of a later header that added a member, which the library leaves
// alone; one byte less than the first version is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "later_version_structs.h"
#include "support/memory_stream.h"
#include "zirconv.h"

namespace {

using zirconv_test::kUntouched;
using zirconv_test::LaterVersion;

// Encodes 4 by 3 one-byte samples into a file for the library to read back. The 1024 bytes are
// only room: the vector is cut to the count written, so no stray zeros follow the data. EXPECT is
// used because gtest's ASSERT needs a function that returns void.
std::vector<uint8_t> losslessFile() {
    const uint8_t samples[4 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> file(1024);
    size_t written = 0;
    EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToMemory(file.data(), file.size(), &written, samples, 1,
                                                   4, 3, 1, 8, 4, nullptr, nullptr),
              ZIRCONV_OK);
    file.resize(written);
    return file;
}

// One flat 8 by 8 picture with 24 bytes a row. The export returns 1 on success, not a
// ZirConvStatus.
std::vector<uint8_t> baselineFile() {
    std::vector<uint8_t> pixels(8 * 8 * 3, 128);
    zirconv_test::MemoryStream out;
    EXPECT_EQ(ZirConv_JPEG_Export_ToStream(&out, pixels.data(), 8, 8, 24, 90, nullptr, nullptr, 0),
              1);
    return out.data;
}

// State behind readMemory. The bytes are borrowed, so the vector must outlive the reader.
struct MemoryReader {
    const std::vector<uint8_t> *bytes;
    size_t position = 0;
};

// Read callback for ZirConvCStream. It hands out at most what is left and returns 0 once the data
// is used up. Since position never passes the size, the subtraction for left cannot wrap.
int32_t readMemory(void *user, void *buffer, uint32_t count) {
    auto *reader = static_cast<MemoryReader *>(user);
    size_t left = reader->bytes->size() - reader->position;
    size_t n = count < left ? count : left;
    std::memcpy(buffer, reader->bytes->data() + reader->position, n);
    reader->position += n;
    return static_cast<int32_t>(n);
}

// One call per struct, given the struct at the size under test.
struct StructCase {
    const char *name;
    uint32_t firstVersionSize;
    // Runs the call with the struct's size set to `size`; the struct lives in
    // a LaterVersion whose added member is checked afterwards.
    std::function<ZirConvStatus(uint32_t size, uint64_t &added)> call;
};

// The two files are built once and are static, so the lambdas can use them without a capture and
// they outlive the returned cases. Each lambda copies the extra member out through added, since
// its own struct is gone on return.
std::vector<StructCase> cases() {
    static const std::vector<uint8_t> lossless = losslessFile();
    static const std::vector<uint8_t> baseline = baselineFile();
    return {
        {"ZirConvLosslessInfo", zirconv_test::kFirstLosslessInfo,
         [](uint32_t size, uint64_t &added) {
             LaterVersion<ZirConvLosslessInfo> info{};
             info.added = kUntouched;
             info.current.size = size;
             ZirConvStatus status = ZirConv_LosslessJPEG_ReadInfo_FromMemory(
                 lossless.data(), lossless.size(), &info.current, nullptr);
             // A refused call gives no figures to check. On success the total is 4 * 3 samples at
             // two bytes each, 24, although the input had one byte a sample.
             if (status == ZIRCONV_OK) {
                 EXPECT_EQ(info.current.fullTotalBytes, 4u * 3 * 2);
             }
             added = info.added;
             return status;
         }},
        {"ZirConvJpegInfo", zirconv_test::kFirstJpegInfo,
         [](uint32_t size, uint64_t &added) {
             LaterVersion<ZirConvJpegInfo> info{};
             info.added = kUntouched;
             info.current.size = size;
             ZirConvStatus status = ZirConv_JPEG_ReadInfo_FromMemory(
                 baseline.data(), baseline.size(), &info.current, nullptr);
             if (status == ZIRCONV_OK) {
                 EXPECT_EQ(info.current.width, 8u);
             }
             added = info.added;
             return status;
         }},
        {"ZirConvJpegDecodeReport", zirconv_test::kFirstJpegReport,
         [](uint32_t size, uint64_t &added) {
             LaterVersion<ZirConvJpegDecodeReport> report{};
             report.added = kUntouched;
             report.current.size = size;
             // Eight rows of 24 bytes, just what the picture needs, so that the report's size is
             // the only thing on trial.
             std::vector<uint8_t> pixels(8 * 24);
             ZirConvStatus status = ZirConv_JPEG_Decode_FromMemory(
                 baseline.data(), baseline.size(), pixels.data(), pixels.size(), 24, 0, nullptr,
                 &report.current, nullptr);
             if (status == ZIRCONV_OK) {
                 EXPECT_EQ(report.current.height, 8u);
             }
             added = report.added;
             return status;
         }},
        {"ZirConvLosslessEncodeOptions", zirconv_test::kFirstEncodeOptions,
         [](uint32_t size, uint64_t &added) {
             LaterVersion<ZirConvLosslessEncodeOptions> options{};
             options.added = kUntouched;
             options.current.size = size;
             options.current.predictor = 7;
             const uint8_t samples[4] = {1, 2, 3, 4};
             uint8_t file[512];
             size_t written = 0;
             ZirConvStatus status = ZirConv_LosslessJPEG_Encode_ToMemory(
                 file, sizeof file, &written, samples, 1, 2, 2, 1, 8, 2, &options.current, nullptr);
             added = options.added;
             return status;
         }},
        {"ZirConvCStream", zirconv_test::kFirstCStream,
         [](uint32_t size, uint64_t &added) {
             // A new reader for each call, because the call before has moved its position through
             // the data. The seek member stays null from the braces below, so the read callback
             // alone has to be enough.
             MemoryReader reader{&lossless};
             LaterVersion<ZirConvCStream> stream{};
             stream.added = kUntouched;
             stream.current.size = size;
             stream.current.user = &reader;
             stream.current.read = readMemory;
             ZirConvLosslessInfo info{};
             // The full size here, so that a refusal can come only from the stream's size.
             info.size = sizeof info;
             ZirConvStatus status =
                 ZirConv_LosslessJPEG_ReadInfo_FromCStream(&stream.current, &info, nullptr);
             added = stream.added;
             return status;
         }},
    };
}

TEST(CallerStructSize, FirstVersionAndLaterSizesAreAcceptedAndSmallerRefused) {
    for (const StructCase &c : cases()) {
        SCOPED_TRACE(c.name);
        uint64_t added = 0;
        EXPECT_EQ(c.call(c.firstVersionSize, added), ZIRCONV_OK);
        EXPECT_EQ(added, kUntouched);
        // What a caller with a later header passes: the larger struct.
        const uint32_t later = static_cast<uint32_t>(c.firstVersionSize + 64);
        EXPECT_EQ(c.call(later, added), ZIRCONV_OK);
        EXPECT_EQ(added, kUntouched);
        // One byte under the limit. Only the status is checked, as the lambda leaves out its other
        // checks after a refusal.
        EXPECT_EQ(c.call(c.firstVersionSize - 1, added), ZIRCONV_BAD_ARGUMENT);
    }
}

TEST(CallerStructSize, MessageTextStaysInsideTheSizeGiven) {
    struct {
        ZirConvMessage current;
        char after[8];
    } message;
    // The fill covers size too, so it has to come first. The x bytes then show how far the library
    // wrote.
    std::memset(&message, 'x', sizeof message);
    // Room for four bytes of text: three characters and the terminator. So strlen gives 3, and
    // text[4], the first byte outside, must still be x.
    message.current.size = static_cast<uint32_t>(offsetof(ZirConvMessage, text) + 4);
    EXPECT_EQ(ZirConv_LosslessJPEG_ReadInfo_FromMemory(nullptr, 0, nullptr, &message.current),
              ZIRCONV_BAD_ARGUMENT);
    EXPECT_EQ(std::strlen(message.current.text), 3u);
    EXPECT_EQ(message.current.text[4], 'x');
}

}  // namespace
