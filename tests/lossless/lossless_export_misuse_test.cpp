// Arguments the lossless export refuses: each gives a status and a message
// that says why, and nothing is written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "lossless/lossless_export_helpers.h"
#include "support/memory_stream.h"

namespace lossless_export_test {
namespace {

// The arguments of one call, valid until a case changes one of them.
struct Call {
    // Room for 768 samples where the call describes 16 * 4 * 3 = 192, so changed arguments still
    // start from a real buffer. The value 100 fits the default 12 bits and also 9, so no case is
    // refused because of a sample's value.
    std::vector<uint16_t> storage = std::vector<uint16_t>(64 * 4 * 3, 100);
    // Points into this object's own storage, as optionsPointer does into its own options. A copied
    // Call would still point into the original, so cases change a Call by reference and never copy
    // it.
    const void *samples = storage.data();
    int32_t bytesPerSample = 2, width = 16, height = 3, components = 4, precision = 12;
    // In bytes, not samples: 16 pixels of 4 components at 2 bytes each make 128, a row without
    // padding and the smallest stride that is accepted.
    int32_t stride = 16 * 4 * 2;
    ZirConvLosslessEncodeOptions options = encodeOptions();
    const ZirConvLosslessEncodeOptions *optionsPointer = &options;
};

struct BadCase {
    const char *name;
    // Gets a fresh Call with valid arguments and spoils it in place. It should leave just one
    // thing wrong, or the message may name another argument than messagePart.
    std::function<void(Call &)> change;
    const char *messagePart;  // a word the message must contain
};

TEST(LosslessExportMisuse, OutOfRangeArgumentsAreRefused) {
    // Static, so the lambdas can use it without a capture. It holds only 2 bytes while a case
    // claims 65534, so the length has to be refused before the comment is read. A JPEG segment's
    // 16-bit length counts its own two bytes, which leaves at most 65533 for the text.
    static const uint8_t text[] = "x";
    // Most values lie just past a limit. Restart: 4096 rows of 16 pixels are 65536, one over
    // 65535, although the image has only 3 rows. Stride: 127 is one short of 128, while 129 is
    // long enough and fails only because it is odd. The case of precision 9 in bytes also sets the
    // stride to 16 * 4 * 1 = 64, so that the precision is all that is wrong.
    const BadCase cases[] = {
        {"null samples", [](Call &c) { c.samples = nullptr; }, "samples"},
        {"3 bytes per sample", [](Call &c) { c.bytesPerSample = 3; }, "bytes per sample"},
        {"zero width", [](Call &c) { c.width = 0; }, "width"},
        {"negative width", [](Call &c) { c.width = -5; }, "width"},
        {"width 65536", [](Call &c) { c.width = 65536; }, "width"},
        {"zero height", [](Call &c) { c.height = 0; }, "height"},
        {"negative height", [](Call &c) { c.height = -1; }, "height"},
        {"no components", [](Call &c) { c.components = 0; }, "components"},
        {"5 components", [](Call &c) { c.components = 5; }, "components"},
        {"precision 1", [](Call &c) { c.precision = 1; }, "precision"},
        {"precision 17", [](Call &c) { c.precision = 17; }, "precision"},
        {"precision 9 in bytes",
         [](Call &c) { c.bytesPerSample = 1, c.stride = 64, c.precision = 9; }, "precision"},
        {"stride one byte short", [](Call &c) { c.stride = 16 * 4 * 2 - 1; }, "stride"},
        {"negative stride", [](Call &c) { c.stride = -128; }, "stride"},
        {"odd stride of 16-bit samples", [](Call &c) { c.stride = 16 * 4 * 2 + 1; }, "even"},
        {"odd address of 16-bit samples",
         [](Call &c) { c.samples = reinterpret_cast<const uint8_t *>(c.storage.data()) + 1; },
         "even"},
        {"options size too small", [](Call &c) { c.options.size = 4; }, "size"},
        {"predictor 8", [](Call &c) { c.options.predictor = 8; }, "predictor"},
        {"predictor -1", [](Call &c) { c.options.predictor = -1; }, "predictor"},
        {"point transform = precision", [](Call &c) { c.options.pointTransform = 12; },
         "point transform"},
        {"negative point transform", [](Call &c) { c.options.pointTransform = -1; },
         "point transform"},
        {"restart interval over 65535 pixels", [](Call &c) { c.options.restartRows = 4096; },
         "restart"},
        {"negative restart interval", [](Call &c) { c.options.restartRows = -1; }, "restart"},
        {"comment of 65534 bytes",
         [](Call &c) { c.options.comment = text, c.options.commentLength = 65534; }, "comment"},
        {"comment length without comment", [](Call &c) { c.options.commentLength = 3; }, "comment"},
    };
    for (const BadCase &bad : cases) {
        SCOPED_TRACE(bad.name);
        // Built anew for each case, so one case's change cannot reach the next.
        Call call;
        bad.change(call);
        zirconv_test::MemoryStream host;
        // The size member is filled in before the call, and the zeroed text lets strstr read an
        // empty string if no message was stored.
        ZirConvMessage message = {sizeof message, {}};
        EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToStream(
                      &host, call.samples, call.bytesPerSample, call.width, call.height,
                      call.components, call.precision, call.stride, call.optionsPointer, &message),
                  ZIRCONV_BAD_ARGUMENT);
        EXPECT_NE(std::strstr(message.text, bad.messagePart), nullptr) << message.text;
        // The list also counts a refused write, so an empty one means that no write was even
        // attempted.
        EXPECT_TRUE(host.writeSizes.empty());

        // The fill pattern and the odd start value of written make any change visible: the buffer
        // must keep its pattern, while written must be set.
        std::vector<uint8_t> buffer(64, 0xA5);
        size_t written = 99;
        // The same spoiled arguments go to the memory output, this time with no message struct:
        // the status must not depend on having one.
        EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToMemory(
                      buffer.data(), buffer.size(), &written, call.samples, call.bytesPerSample,
                      call.width, call.height, call.components, call.precision, call.stride,
                      call.optionsPointer, nullptr),
                  ZIRCONV_BAD_ARGUMENT);
        // Bad arguments give 0, unlike a buffer that is too small, where written holds the size
        // needed.
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xA5));
    }
}

// Each call lacks a usable output, while the image arguments repeat the defaults of Call.
TEST(LosslessExportMisuse, MissingOutputsAreRefused) {
    Call c;
    size_t written = 0;
    uint8_t buffer[8];
    ZirConvMessage message = {sizeof message, {}};
    EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToStream(nullptr, c.samples, 2, 16, 3, 4, 12, c.stride,
                                                   nullptr, &message),
              ZIRCONV_BAD_ARGUMENT);
    EXPECT_NE(std::strstr(message.text, "stream"), nullptr);
    EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToCStream(nullptr, c.samples, 2, 16, 3, 4, 12, c.stride,
                                                    nullptr, nullptr),
              ZIRCONV_BAD_ARGUMENT);
    ZirConvCStream noWrite;
    // Zeroing leaves the write callback null. With the size then set to that of the whole struct,
    // the missing callback is what remains to be refused.
    std::memset(&noWrite, 0, sizeof noWrite);
    noWrite.size = sizeof noWrite;
    EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToCStream(&noWrite, c.samples, 2, 16, 3, 4, 12, c.stride,
                                                    nullptr, nullptr),
              ZIRCONV_BAD_ARGUMENT);
    noWrite.size = 8;
    EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToCStream(&noWrite, c.samples, 2, 16, 3, 4, 12, c.stride,
                                                    nullptr, nullptr),
              ZIRCONV_BAD_ARGUMENT);
    // No open file has descriptor -1, so it counts as a bad argument and not as a failed write.
    EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToFile(-1, c.samples, 2, 16, 3, 4, 12, c.stride, nullptr,
                                                 nullptr),
              ZIRCONV_BAD_ARGUMENT);
    EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToMemory(buffer, sizeof buffer, nullptr, c.samples, 2, 16,
                                                   3, 4, 12, c.stride, nullptr, nullptr),
              ZIRCONV_BAD_ARGUMENT);
    // A null buffer with a capacity of 8 claims room that does not exist.
    EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToMemory(nullptr, 8, &written, c.samples, 2, 16, 3, 4, 12,
                                                   c.stride, nullptr, nullptr),
              ZIRCONV_BAD_ARGUMENT);
}

// One sample to plant in a 17 x 5 image of 3 components: x up to 16, y up to 4, k up to 2, all
// counted from 0. The value must exceed the precision yet fit bytesPerSample.
struct RangeCase {
    int32_t precision, bytesPerSample, x, y, k;
    uint16_t value;
};

TEST(LosslessExportMisuse, SamplesAbovePrecisionAreRefusedNotMasked) {
    // Values are 2 to the power of the precision, the first that does not fit, except 65535 at 15
    // bits. Masking would turn 4 at precision 2 into 0 and hide the error. Precision 8 needs
    // 2-byte samples here, since a byte cannot exceed it, and 16 is absent because every uint16_t
    // fits.
    const RangeCase cases[] = {
        {2, 1, 0, 0, 0, 4},      {7, 1, 16, 4, 2, 128},   {8, 2, 3, 2, 1, 256},
        {12, 2, 16, 4, 2, 4096}, {15, 2, 0, 4, 0, 65535},
    };
    for (const RangeCase &r : cases) {
        SCOPED_TRACE("precision " + std::to_string(r.precision));
        SourceImage image = SourceImage::mixed(17, 5, 3, r.precision, r.bytesPerSample, 8, 2);
        // Samples are interleaved by pixel. Row 2, column 3, component 1 is (2 * 17 + 3) * 3 + 1 =
        // 112; row 4, column 16, component 2 is 254, the last of 255.
        image.values[(static_cast<size_t>(r.y) * 17 + r.x) * 3 + r.k] = r.value;
        // Has to follow the change above, because the encoder is given image.bytes and not
        // image.values.
        image.layOut();
        for (bool fixed : {false, true}) {
            ZirConvLosslessEncodeOptions options = encodeOptions(1, 0, 0, fixed);
            zirconv_test::MemoryStream host;
            ZirConvMessage message = {sizeof message, {}};
            EXPECT_EQ(ZirConv_LosslessJPEG_Encode_ToStream(&host, image.bytes.data(),
                                                           r.bytesPerSample, 17, 5, 3, r.precision,
                                                           image.stride, &options, &message),
                      ZIRCONV_SAMPLE_OUT_OF_RANGE);
            // Holds for the very last sample too: a bad one must be found before any output is
            // written.
            EXPECT_TRUE(host.writeSizes.empty());
            // The message must give the value and its zero-based place, as in "sample 256 of
            // component 1 at row 2, column 3".
            std::string where = "sample " + std::to_string(r.value) + " of component " +
                                std::to_string(r.k) + " at row " + std::to_string(r.y) +
                                ", column " + std::to_string(r.x);
            EXPECT_NE(std::strstr(message.text, where.c_str()), nullptr) << message.text;
        }
    }
}

TEST(LosslessExportMisuse, LegacyExportStillReturnsZero) {
    EXPECT_EQ(ZirConv_LosslessJPEG_Export(), 0);
}

}  // namespace
}  // namespace lossless_export_test
