// The frame header decides what the legacy import writes: 3 bytes per pixel
// for a three-component frame, 1 for any other, at the caller's stride. Scans
// that disagree with it, strides that do not fit and sampling factors of a
// one-component frame, each from a small crafted stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jpeg_builder.h"
#include "lossless_test_helpers.h"
#include "support/lossless_encoder.h"
#include "support/memory_stream.h"

using namespace lossless_test;

namespace {

// A frame of `frameIds` components (all 1x1 unless `firstSampling` says
// otherwise), one scan naming `scanIds`, and coded data in which every
// component of the scan holds a constant: 128 + 10 x its scan position.
Bytes frameAndScan(int width, int height, std::vector<int> frameIds, std::vector<int> scanIds,
                   int firstSampling = 0x11) {
    JpegBuilder b;
    b.soi().dht(0, testTableCounts(), testTableSymbols());
    std::vector<FrameComponent> frame;
    for (int id : frameIds) frame.push_back({id, frame.empty() ? firstSampling : 0x11});
    b.sof(0xC3, 8, height, width, frame);
    std::vector<ScanComponent> scan;
    for (int id : scanIds) scan.push_back({id, 0});
    b.sos(scan, 1, 0);
    BitWriter bits;
    const int perPixel = static_cast<int>(scanIds.size());
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            for (int j = 0; j < perPixel; ++j) bits.difference(r == 0 && c == 0 ? 10 * j : 0);
        }
    }
    b.raw(bits.finish()).eoi();
    return b.bytes();
}

// Scans the frame does not back: the buffer is sized from the frame and the
// import may write nothing outside its rows.
TEST(LosslessFrameAuthority, ScansCannotWidenThePixel) {
    const std::string repeated = "Invalid component number in SOS";
    struct Case {
        const char *name;
        Bytes stream;
        int32_t width, height, bytesPerPixel;
        int result;
        std::string text;
    } cases[] = {
        {"4 components, scan of 1 2 3", frameAndScan(6, 3, {1, 2, 3, 4}, {1, 2, 3}), 6, 3, 1, 1,
         ""},
        {"4 components, scan of 2 3 4", frameAndScan(6, 3, {1, 2, 3, 4}, {2, 3, 4}), 6, 3, 1, 0,
         "Error: Image ends before its last scan\n"},
        {"4 components, width 65535", frameAndScan(65535, 1, {1, 2, 3, 4}, {1, 2, 3}), 65535, 1, 1,
         1, ""},
        {"2 components (2x1), scan of 1 2 2", frameAndScan(6, 3, {1, 2}, {1, 2, 2}, 0x21), 6, 3, 1,
         0, repeated},
        {"1 component named three times", frameAndScan(6, 3, {1}, {1, 1, 1}), 6, 3, 1, 0, repeated},
        {"3 components, scan of 1 1 2", frameAndScan(6, 3, {1, 2, 3}, {1, 1, 2}), 6, 3, 3, 0,
         repeated},
        {"3 components, scan of 3 2 1", frameAndScan(6, 3, {1, 2, 3}, {3, 2, 1}), 6, 3, 3, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer buffer(c.width * c.bytesPerPixel, c.height);
        auto outcome = decodeBytes(c.stream, buffer);
        EXPECT_EQ(outcome.result, c.result) << outcome.failureText;
        if (!c.text.empty()) {
            EXPECT_EQ(outcome.failureText, c.text);
        }
        EXPECT_EQ(buffer.firstWriteOutsideRows(), -1);
        if (c.result == 0) continue;
        // Component 1 of the frame is 128 wherever its scan position put it;
        // a three-component frame gives B, G, R = frame components 2, 1, 0.
        for (int32_t r = 0; r < c.height; ++r) {
            std::vector<uint8_t> row = buffer.rowBytesOf(r);
            if (c.bytesPerPixel == 1) {
                EXPECT_EQ(std::count(row.begin(), row.end(), 128), c.width) << "row " << r;
            } else {
                // Scan 3 2 1: frame component 3 is at scan position 0 (128),
                // component 1 at position 2 (148).
                for (int32_t x = 0; x < c.width; ++x) {
                    ASSERT_EQ(row[3 * x], 128);
                    ASSERT_EQ(row[3 * x + 1], 138);
                    ASSERT_EQ(row[3 * x + 2], 148);
                }
            }
        }
    }
}

// A one-component scan is not interleaved: its MCU is one sample whatever
// the sampling factors, so every factor decodes like 1x1.
TEST(LosslessFrameAuthority, OneComponentFramesIgnoreTheirSampling) {
    auto image = zirconv_test::LosslessImage::blank(11, 7, 10, 1, 1);
    for (size_t i = 0; i < image.components[0].samples.size(); ++i) {
        image.components[0].samples[i] = static_cast<uint16_t>((i * 97 + 13) & 0x3FF);
    }
    zirconv_test::EncodeOptions options;
    options.psv = 6;
    const Bytes plain = zirconv_test::encodeLossless(image, options);
    GuardedBuffer reference(11, 7);
    ASSERT_EQ(decodeBytes(plain, reference).result, 1);
    for (int sampling : {0x12, 0x31, 0x22, 0x44, 0x14}) {
        Bytes patched = plain;
        for (size_t i = 0; i + 11 < patched.size(); ++i) {
            if (patched[i] == 0xFF && patched[i + 1] == 0xC3) {
                patched[i + 11] = static_cast<uint8_t>(sampling);  // H and V of the only component
                break;
            }
        }
        GuardedBuffer buffer(11, 7);
        auto outcome = decodeBytes(patched, buffer);
        EXPECT_EQ(outcome.result, 1) << std::hex << sampling << ": " << outcome.failureText;
        EXPECT_EQ(buffer.bytes, reference.bytes) << std::hex << sampling;
    }
}

// Row r goes to (height - 1 - r) x stride: a stride of 0 or less would write
// before the buffer, a short one past its end. Refused before any row.
TEST(LosslessFrameAuthority, StridesThatDoNotFitAreRefusedBeforeWriting) {
    const Bytes gray = frameAndScan(6, 4, {1}, {1});
    const Bytes colour = frameAndScan(6, 4, {1, 2, 3}, {1, 2, 3});
    struct Case {
        const Bytes *stream;
        int32_t stride;
        int32_t result;
    } cases[] = {
        {&gray, 6, 1},    {&gray, 5, 0},    {&gray, 0, 0},   {&gray, -6, 0},
        {&colour, 18, 1}, {&colour, 17, 0}, {&colour, 6, 0}, {&colour, -18, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> pixels(4 * 18 * 3, kCanary);
        uint8_t *middle = pixels.data() + 4 * 18;  // room on both sides for a wrong stride
        zirconv_test::MemoryStream source(*c.stream);
        int32_t result =
            ZirConv_LosslessJPEG_Import_FromStream(&source, middle, 6, 4, c.stride, nullptr);
        EXPECT_EQ(result, c.result) << "stride " << c.stride;
        if (c.result == 0) {
            EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kCanary),
                      static_cast<long>(pixels.size()))
                << "stride " << c.stride;
        }
    }
    zirconv_test::MemoryStream source(gray);
    EXPECT_EQ(ZirConv_LosslessJPEG_Import_FromStream(&source, nullptr, 6, 4, 6, nullptr), 0);
}

}  // namespace
