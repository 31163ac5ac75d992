// The full-precision decode and the info call through every input kind: the
// shared conformance data (full/ holds the expected 16-bit samples), round
// trips through the test encoder, and the buffer checks that must refuse
// before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "jpeg_builder.h"
#include "lossless_test_helpers.h"
#include "support/failure_messages.h"
#include "support/lossless_encoder.h"
#include "support/memory_stream.h"
#include "support/test_files.h"
#include "zirconv.h"

using zirconv_test::EncodeOptions;
using zirconv_test::LosslessImage;
using zirconv_test::LosslessPlane;
using zirconv_test::MemoryStream;
using zirconv_test::readFile;
using zirconv_test::ScanLayout;
using zirconv_test::TempFile;
using zirconv_test::testdataPath;

namespace {

using Bytes = std::vector<uint8_t>;
// Marks samples that nothing has written. A 16-bit image may hold this value itself, so it proves
// something only where no write is allowed: row padding, the guard, or a whole buffer after a
// refusal.
constexpr uint16_t kUntouched = 0xA5A5;

// The enumerators must stay contiguous from 0: the round-trip test turns trial % 4 into an Input
// by a cast. A new kind also needs an entry in kInputs, a case in each switch below and a new
// modulus in that test.
enum class Input { Memory, File, HostStream, CStream };
const Input kInputs[] = {Input::Memory, Input::File, Input::HostStream, Input::CStream};

const char *nameOf(Input input) {
    switch (input) {
        case Input::Memory:
            return "memory";
        case Input::File:
            return "descriptor";
        case Input::HostStream:
            return "ByteStream";
        case Input::CStream:
            return "C stream";
    }
    // Reached only by a value outside the enumerators; each case above returns.
    return "?";
}

// A C host's stream over bytes that delivers at most 7 bytes a call, so the
// decoder must cope with short reads.
struct CSource {
    // Borrowed, not copied: the bytes must outlive the source and any stream built over it.
    const Bytes *bytes;
    size_t pos = 0;
};
// Returns the number of bytes copied, and 0 once the source is used up. A 20-byte source asked for
// 4094 bytes a time gives 7, 7, 6 and then 0.
int32_t cRead(void *user, void *buffer, uint32_t count) {
    auto *source = static_cast<CSource *>(user);
    // The third bound cannot wrap below zero, because pos grows only by n, which is never more
    // than the bytes left.
    size_t n = std::min<size_t>({count, 7, source->bytes->size() - source->pos});
    std::memcpy(buffer, source->bytes->data() + source->pos, n);
    source->pos += n;
    return static_cast<int32_t>(n);
}
// The stream holds the address of `source`, so the source must stay alive and in place while the
// stream is used. The braces zero every member that is not set here.
ZirConvCStream cStreamOver(CSource &source) {
    ZirConvCStream stream{};
    stream.size = sizeof stream;
    stream.user = &source;
    stream.read = cRead;
    return stream;
}

// The text starts out non-empty so that a test can tell a call that cleared it on success from one
// that never touched it.
ZirConvMessage newMessage() {
    ZirConvMessage message{};
    message.size = sizeof message;
    std::strcpy(message.text, "(untouched)");
    return message;
}

// Gives the same bytes to the entry point of the chosen input. `size` and `stride` count bytes
// although `samples` points to 16-bit values. Each call builds its own file or stream, so decoding
// starts at the first byte and no position carries over between calls.
ZirConvStatus decode16(Input input, const Bytes &jpeg, uint16_t *samples, size_t size,
                       int32_t stride, ZirConvMessage *message,
                       ProgressCallback progress = nullptr) {
    switch (input) {
        case Input::Memory:
            return ZirConv_LosslessJPEG_Decode16_FromMemory(jpeg.data(), jpeg.size(), samples, size,
                                                            stride, progress, message);
        // The test opened the descriptor, so it closes it here. The status is kept first, and the
        // close comes before `file` is destroyed at the end of the block.
        case Input::File: {
            TempFile file(jpeg, "full.jpg");
            int fd = file.openForReading();
            ZirConvStatus status = ZirConv_LosslessJPEG_Decode16_FromFile(fd, samples, size, stride,
                                                                          progress, message);
            zirconv_test::closeHandle(fd);
            return status;
        }
        case Input::HostStream: {
            MemoryStream stream(jpeg);
            return ZirConv_LosslessJPEG_Decode16_FromStream(&stream, samples, size, stride,
                                                            progress, message);
        }
        case Input::CStream: {
            CSource source{&jpeg};
            ZirConvCStream stream = cStreamOver(source);
            return ZirConv_LosslessJPEG_Decode16_FromCStream(&stream, samples, size, stride,
                                                             progress, message);
        }
    }
    return ZIRCONV_BAD_ARGUMENT;
}

// The counterpart of decode16 for the info call. The caller must have set info->size, which
// newInfo does; both pointers go through unchanged, so a test can also pass a null message.
ZirConvStatus readInfo(Input input, const Bytes &jpeg, ZirConvLosslessInfo *info,
                       ZirConvMessage *message) {
    switch (input) {
        case Input::Memory:
            return ZirConv_LosslessJPEG_ReadInfo_FromMemory(jpeg.data(), jpeg.size(), info,
                                                            message);
        case Input::File: {
            TempFile file(jpeg, "info.jpg");
            int fd = file.openForReading();
            ZirConvStatus status = ZirConv_LosslessJPEG_ReadInfo_FromFile(fd, info, message);
            zirconv_test::closeHandle(fd);
            return status;
        }
        case Input::HostStream: {
            MemoryStream stream(jpeg);
            return ZirConv_LosslessJPEG_ReadInfo_FromStream(&stream, info, message);
        }
        case Input::CStream: {
            CSource source{&jpeg};
            ZirConvCStream stream = cStreamOver(source);
            return ZirConv_LosslessJPEG_ReadInfo_FromCStream(&stream, info, message);
        }
    }
    return ZIRCONV_BAD_ARGUMENT;
}

// The library checks `size` before it fills the struct: a value one byte too small is refused, as
// a test below shows. All other members start at zero.
ZirConvLosslessInfo newInfo() {
    ZirConvLosslessInfo info{};
    info.size = sizeof info;
    return info;
}

// Samples of `rows` rows `stride` bytes apart, with a guard of untouched
// samples after the last row; `padding` samples after each row.
struct SampleBuffer {
    // `rowSamples` counts samples, not pixels: width times components. With 27 samples, 6 rows and
    // the default padding and guard, the stride is 30 samples and the vector holds 30 x 6 + 32 =
    // 212.
    SampleBuffer(int32_t rowSamples, int32_t rows, int32_t padding = 3, int32_t guard = 32)
        : rowSamples(rowSamples),
          rows(rows),
          strideSamples(rowSamples + padding),
          samples(static_cast<size_t>(strideSamples) * rows + guard, kUntouched) {}
    // In bytes, as the library takes it; strideSamples is the same distance in samples.
    int32_t stride() const { return strideSamples * 2; }
    // Counts the padding of the last row but not the guard. The guard therefore lies past the size
    // the library is told, and a write there is an overrun.
    size_t imageBytes() const { return static_cast<size_t>(stride()) * rows; }
    // Rows without their padding.
    std::vector<uint16_t> image() const {
        std::vector<uint16_t> out;
        for (int32_t r = 0; r < rows; ++r) {
            auto begin = samples.begin() + static_cast<long>(r) * strideSamples;
            out.insert(out.end(), begin, begin + rowSamples);
        }
        return out;
    }
    // Looks at the padding of each row as well as the guard. With rows of 27 samples, a stride of
    // 30 and 6 rows, index 28 is padding because 28 % 30 is not below 27, and indices from 180 on
    // are guard.
    bool outsideUntouched() const {
        for (size_t i = 0; i < samples.size(); ++i) {
            // The first test is needed because the remainder alone would take guard samples for
            // row samples: index 180 has remainder 0 but lies after the last row.
            bool inRow = i < static_cast<size_t>(strideSamples) * rows &&
                         static_cast<int32_t>(i % strideSamples) < rowSamples;
            if (!inRow && samples[i] != kUntouched) return false;
        }
        return true;
    }
    // For calls that must refuse before they write: the rows themselves are checked too, not just
    // what surrounds them.
    bool allUntouched() const {
        return std::all_of(samples.begin(), samples.end(),
                           [](uint16_t s) { return s == kUntouched; });
    }
    // The order of declaration matters: members are initialised in this order, and the constructor
    // sizes `samples` from strideSamples.
    int32_t rowSamples, rows, strideSamples;
    std::vector<uint16_t> samples;
};

using Row = std::vector<std::string>;
using lossless_test::readManifest;
// Joins the bytes by value, so the result does not depend on the byte order of the host: 0x34,
// 0x12 gives 0x1234. An odd last byte would be dropped, which is why callers compare the sample
// count with the image size.
std::vector<uint16_t> littleEndianSamples(const Bytes &bytes) {
    std::vector<uint16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

// --- Shared conformance data ---------------------------------------------------------

// The full-precision decode's progress: the legacy import's values before
// each row, each value once, then 100 at the end.
std::vector<int32_t> eachValueOnceThenFull(int32_t height) {
    std::vector<int32_t> values;
    for (int32_t value : lossless_test::expectedProgress(height)) {
        // Keeps a value only when it exceeds the last one kept, which drops repeats: 0, 0, 50, 50
        // becomes 0, 50, and the closing 100 follows.
        if (values.empty() || value > values.back()) values.push_back(value);
    }
    values.push_back(100);
    return values;
}

TEST(LosslessFullPrecision, EveryGoodConformanceCaseThroughEveryInput) {
    ASSERT_TRUE(zirconv_test::testdataAvailable()) << "no conformance data";
    std::vector<Row> good = readManifest("manifest.tsv");
    // An empty manifest would let the loop run zero times and the test pass without decoding
    // anything.
    ASSERT_FALSE(good.empty());
    for (const Row &c : good) {
        const std::string &file = c.at(0);
        const int32_t width = std::stoi(c.at(1)), height = std::stoi(c.at(2));
        const int32_t components = std::stoi(c.at(4));
        const Bytes jpeg = readFile(testdataPath("lossless/good/" + file));
        // Cuts a dot and three letters, so x.jpg is compared with x.u16. File names in the
        // manifest must keep an extension of that length.
        const std::string base = file.substr(0, file.size() - 4);
        const std::vector<uint16_t> expected =
            littleEndianSamples(readFile(testdataPath("lossless/full/" + base + ".u16")));
        // Checks the reference data before any decode, so that a manifest and a sample file that
        // disagree are reported as such and not as a decoding error.
        ASSERT_EQ(expected.size(), static_cast<size_t>(width) * height * components) << file;
        for (Input input : kInputs) {
            SampleBuffer buffer(width * components, height);
            ZirConvMessage message = newMessage();
            // The list of reports is shared by all decodes in the program and is compared as a
            // whole below, so it must be emptied before each one.
            lossless_test::progressReports().clear();
            ZirConvStatus status =
                decode16(input, jpeg, buffer.samples.data(), buffer.imageBytes(), buffer.stride(),
                         &message, lossless_test::recordProgress);
            EXPECT_EQ(status, ZIRCONV_OK)
                << file << " from " << nameOf(input) << ": " << message.text;
            // Success must replace the preset text with an empty one; leaving the message alone is
            // not enough.
            EXPECT_STREQ(message.text, "") << file;
            EXPECT_TRUE(buffer.image() == expected) << file << " from " << nameOf(input);
            EXPECT_TRUE(buffer.outsideUntouched()) << file << " from " << nameOf(input);
            EXPECT_EQ(lossless_test::progressReports(), eachValueOnceThenFull(height)) << file;
        }
    }
}

TEST(LosslessInfo, AgreesWithTheManifestThroughEveryInput) {
    ASSERT_TRUE(zirconv_test::testdataAvailable()) << "no conformance data";
    // The columns used from a row are 0 file name, 1 width, 2 height, 3 precision, 4 components, 5
    // predictor, 6 point transform, 7 restart interval, 8 horizontal sampling of the first
    // component and 11 legacy bytes per pixel. Changing their order breaks these tests.
    for (const Row &c : readManifest("manifest.tsv")) {
        const std::string &file = c.at(0);
        const Bytes jpeg = readFile(testdataPath("lossless/good/" + file));
        for (Input input : kInputs) {
            ZirConvLosslessInfo info = newInfo();
            ZirConvMessage message = newMessage();
            ASSERT_EQ(readInfo(input, jpeg, &info, &message), ZIRCONV_OK)
                << file << ": " << message.text;
            SCOPED_TRACE(file + " from " + nameOf(input));
            EXPECT_EQ(info.size, sizeof info);
            EXPECT_EQ(info.width, std::stoi(c.at(1)));
            EXPECT_EQ(info.height, std::stoi(c.at(2)));
            EXPECT_EQ(info.precision, std::stoi(c.at(3)));
            EXPECT_EQ(info.components, std::stoi(c.at(4)));
            EXPECT_EQ(info.predictor, std::stoi(c.at(5)));
            EXPECT_EQ(info.pointTransform, std::stoi(c.at(6)));
            EXPECT_EQ(info.restartInterval, std::stoi(c.at(7)));
            EXPECT_EQ(info.firstHorizontalSampling, std::stoi(c.at(8)));
            EXPECT_EQ(info.frameMarker, 0xC3);
            EXPECT_EQ(info.legacyBytesPerPixel, std::stoi(c.at(11)));
            // The legacy row is reported tightly packed, without padding; a caller who wants
            // aligned rows has to choose a larger stride.
            EXPECT_EQ(info.legacyBytesPerRow, info.width * info.legacyBytesPerPixel);
            // Both factors are widened before multiplying, since the product of two 32-bit values
            // may not fit in 32 bits.
            EXPECT_EQ(info.legacyTotalBytes,
                      uint64_t(info.legacyBytesPerRow) * uint64_t(info.height));
            // Each sample takes two bytes whatever the precision, so an 8-bit gray pixel takes 2
            // and a three-component pixel 6.
            EXPECT_EQ(info.fullBytesPerPixel, 2 * info.components);
            EXPECT_EQ(info.fullTotalBytes, uint64_t(info.fullBytesPerRow) * uint64_t(info.height));
        }
    }
}

// The info call answers for the full-precision decode: where it fails, the
// decode fails with the same status and text; where it says OK, the decode
// goes, and can only fail on the coded data it did not read (damaged, or
// ending before the last row). On every malformed case and on every cut of a
// file.
TEST(LosslessInfo, AnswersForTheFullPrecisionDecode) {
    ASSERT_TRUE(zirconv_test::testdataAvailable()) << "no conformance data";
    struct Stream {
        std::string name;
        Bytes bytes;
        int32_t width, height;  // of the image the stream claims
    };
    std::vector<Stream> streams;
    for (const Row &c : readManifest("manifest_bad.tsv")) {
        streams.push_back({c.at(0), readFile(testdataPath("lossless/bad/" + c.at(0))),
                           std::stoi(c.at(1)), std::stoi(c.at(2))});
    }
    const Row first = readManifest("manifest.tsv").at(0);
    const Bytes whole = readFile(testdataPath("lossless/good/" + first.at(0)));
    // Takes each prefix from the empty one up to 699 bytes, or up to one byte less than the file
    // if that is shorter, so the intact file is never among them. The size claimed stays that of
    // the intact image.
    for (size_t cut = 0; cut < std::min<size_t>(whole.size(), 700); ++cut) {
        streams.push_back({"cut at " + std::to_string(cut),
                           Bytes(whole.begin(), whole.begin() + cut), std::stoi(first.at(1)),
                           std::stoi(first.at(2))});
    }
    // Counts how often each branch below is taken. Without the checks after the loop, data that
    // reached only one branch would leave the other half of the promise untested.
    int refused = 0, dataFaults = 0;
    for (const Stream &s : streams) {
        ZirConvLosslessInfo info = newInfo();
        ZirConvMessage infoMessage = newMessage();
        const ZirConvStatus infoStatus = readInfo(Input::Memory, s.bytes, &info, &infoMessage);
        // Room for four components of 16 bits.
        SampleBuffer buffer(s.width * 4, s.height);
        ZirConvMessage message = newMessage();
        const ZirConvStatus status = decode16(Input::Memory, s.bytes, buffer.samples.data(),
                                              buffer.imageBytes(), buffer.stride(), &message);
        // When the info call refuses, the decode must fail in the same way, so a host can trust
        // the early answer and report the same text.
        if (infoStatus != ZIRCONV_OK) {
            ++refused;
            EXPECT_EQ(status, infoStatus) << s.name << ": " << infoMessage.text;
            // A first row cut short is named by the decode as the info call
            // names it.
            EXPECT_STREQ(message.text, infoMessage.text) << s.name;
        } else if (status != ZIRCONV_OK) {
            ++dataFaults;
            // Any other status here, such as an unsupported frame, would be something the headers
            // already showed and the info call should have reported.
            EXPECT_TRUE(status == ZIRCONV_CORRUPT_DATA || status == ZIRCONV_DATA_ENDS_EARLY)
                << s.name << ": " << message.text;
        }
    }
    // Both branches are taken.
    EXPECT_GT(refused, 0);
    EXPECT_GT(dataFaults, 0);
}

TEST(LosslessInfo, RefusesAMissingOrTooSmallStruct) {
    const Bytes jpeg =
        readFile(testdataPath("lossless/good/" + readManifest("manifest.tsv").at(0).at(0)));
    ZirConvMessage message = newMessage();
    EXPECT_EQ(ZirConv_LosslessJPEG_ReadInfo_FromMemory(jpeg.data(), jpeg.size(), nullptr, &message),
              ZIRCONV_BAD_ARGUMENT);
    ZirConvLosslessInfo info = newInfo();
    info.size = sizeof info - 1;
    // A value no image can have. Finding it unchanged after the refusal shows that the struct was
    // not written to.
    info.width = -7;
    EXPECT_EQ(ZirConv_LosslessJPEG_ReadInfo_FromMemory(jpeg.data(), jpeg.size(), &info, &message),
              ZIRCONV_BAD_ARGUMENT);
    EXPECT_EQ(info.width, -7);
    EXPECT_EQ(ZirConv_LosslessJPEG_ReadInfo_FromMemory(nullptr, 5, &info, nullptr),
              ZIRCONV_BAD_ARGUMENT);
    EXPECT_EQ(ZirConv_LosslessJPEG_ReadInfo_FromStream(nullptr, &info, nullptr),
              ZIRCONV_BAD_ARGUMENT);
    EXPECT_EQ(ZirConv_LosslessJPEG_ReadInfo_FromCStream(nullptr, &info, nullptr),
              ZIRCONV_BAD_ARGUMENT);
    EXPECT_EQ(ZirConv_LosslessJPEG_ReadInfo_FromFile(-1, &info, nullptr), ZIRCONV_BAD_ARGUMENT);
}

// The frame cases hold SOI and one frame header with no scan after it, so the status has to come
// from the header alone. A header with one component is 8 + 3 x 1 = 11 bytes long, which is why a
// length of 12 is corrupt. The table segment announces 40 bytes and none follow.
TEST(LosslessInfo, StatusesOfCommonFailures) {
    struct Case {
        const char *name;
        Bytes bytes;
        ZirConvStatus status;
    } cases[] = {
        {"empty", {}, ZIRCONV_NOT_JPEG},
        {"PNG signature", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, ZIRCONV_NOT_JPEG},
        {"baseline frame",
         {0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0},
         ZIRCONV_NOT_LOSSLESS},
        {"ends in the tables", {0xFF, 0xD8, 0xFF, 0xC4, 0, 40}, ZIRCONV_DATA_ENDS_EARLY},
        {"precision 1",
         {0xFF, 0xD8, 0xFF, 0xC3, 0, 11, 1, 0, 1, 0, 1, 1, 1, 0x11, 0},
         ZIRCONV_UNSUPPORTED},
        {"bad SOF length",
         {0xFF, 0xD8, 0xFF, 0xC3, 0, 12, 8, 0, 1, 0, 1, 1, 1, 0x11, 0},
         ZIRCONV_CORRUPT_DATA},
    };
    for (const Case &c : cases) {
        ZirConvLosslessInfo info = newInfo();
        ZirConvMessage message = newMessage();
        EXPECT_EQ(readInfo(Input::Memory, c.bytes, &info, &message), c.status)
            << c.name << ": " << message.text;
        EXPECT_STRNE(message.text, "") << c.name;
    }
    EXPECT_STREQ(ZirConv_StatusText(ZIRCONV_BUFFER_TOO_SMALL), "buffer too small");
    // A number outside the enumeration must give a fixed text, so a caller can print any status
    // without checking it first.
    EXPECT_STREQ(ZirConv_StatusText(static_cast<ZirConvStatus>(999)), "unknown status");
}

// A message struct smaller than the library's gets a cut text, never more.
TEST(LosslessInfo, ShortMessageStructGetsACutText) {
    // The bytes of `after` follow the message, so a text written past the struct would land in
    // memory the test owns.
    struct {
        ZirConvMessage message;
        char after[8];
    } guarded;
    // Fills the text as well, so a byte written past the announced size shows up as something
    // other than 'x'. The size has to be set after this, or it would be overwritten.
    std::memset(&guarded, 'x', sizeof guarded);
    // Announces room for six bytes of text: the five characters of "not a" and the terminating
    // zero. The byte at index 6 is the first the library may not touch.
    guarded.message.size = static_cast<uint32_t>(offsetof(ZirConvMessage, text) + 6);
    ZirConvLosslessInfo info = newInfo();
    EXPECT_EQ(ZirConv_LosslessJPEG_ReadInfo_FromMemory("abc", 3, &info, &guarded.message),
              ZIRCONV_NOT_JPEG);
    EXPECT_EQ(std::string(guarded.message.text), "not a");
    EXPECT_EQ(guarded.message.text[6], 'x');
}

// --- Round trips through the test encoder -------------------------------------------------

LosslessImage randomImage(int width, int height, int precision, int components, int hFirst,
                          uint32_t seed) {
    // The bounds are inclusive, so samples cover the full range of the precision. The same seed
    // repeats the image with the same standard library; another library may map the generator's
    // numbers to other samples.
    LosslessImage image = LosslessImage::blank(width, height, precision, components, hFirst);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> any(0, image.maxSample());
    for (LosslessPlane &plane : image.components) {
        for (uint16_t &s : plane.samples) s = static_cast<uint16_t>(any(rng));
    }
    return image;
}

// What the full-precision decode must give for the source: each sample
// reduced by the point transform and shifted back; a component narrower than
// the image serves both columns of its pair.
std::vector<uint16_t> expectedFull(const LosslessImage &image, int pt) {
    const size_t n = image.components.size();
    std::vector<uint16_t> out;
    // Samples come out row by row from the top, pixel by pixel, with the components of a pixel
    // side by side in frame order.
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            for (size_t i = 0; i < n; ++i) {
                const LosslessPlane &plane = image.components[i];
                // With an image 11 wide and a narrower plane, columns 4 and 5 both read plane
                // column 2, and the last column, 10, reads column 5 without a partner.
                int px = plane.width == image.width ? x : x / 2;
                // Shifting down and back clears the low bits the encoder dropped: 183 with a point
                // transform of 3 becomes 22 and then 176.
                out.push_back(static_cast<uint16_t>((plane.at(px, y) >> pt) << pt));
            }
        }
    }
    return out;
}

TEST(LosslessFullPrecision, RoundTripsOfEveryPrecisionAndLayout) {
    // The fixed seed makes a failing trial repeatable by its number. Each draw moves the generator
    // on, so adding, removing or reordering a draw changes all the images after it.
    std::mt19937 rng(1612);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 240; ++trial) {
        // Runs through 2 to 16 bits, each 16 times in 240 trials.
        const int precision = 2 + trial % 15;
        const int components = pick(1, 4);
        // A horizontal factor of 2 means something only relative to other components, so a single
        // component keeps 1.
        const int h = components > 1 ? pick(1, 2) : 1;
        const int width = pick(1, 40), height = pick(1, 20);
        LosslessImage image = randomImage(width, height, precision, components, h, rng());
        EncodeOptions options;
        options.psv = pick(1, 7);
        // Stops one short of the precision so that at least one bit of each sample survives: 2-bit
        // samples with a transform of 1 become 0 or 2.
        options.pointTransform = pick(0, precision - 1);
        // The first draw decides whether there are restarts at all, since 0 rows means none; the
        // second is made only if there are.
        options.restartRows = pick(0, 1) ? pick(1, height) : 0;
        options.layout =
            pick(0, 2) == 0 ? ScanLayout::OneScanPerComponent : ScanLayout::Interleaved;
        const Bytes jpeg = zirconv_test::encodeLossless(image, options);
        SCOPED_TRACE(testing::Message()
                     << "trial " << trial << ": " << width << "x" << height << " P" << precision
                     << " " << components << " comp H" << h << " psv " << options.psv << " pt "
                     << options.pointTransform << " restart " << options.restartRows
                     << (options.layout == ScanLayout::OneScanPerComponent ? " scans" : ""));
        SampleBuffer buffer(width * components, height);
        ZirConvMessage message = newMessage();
        // The inputs repeat every 4 trials and the precisions every 15. These share no factor, so
        // all 60 pairs occur, each four times in 240 trials.
        ZirConvStatus status = decode16(static_cast<Input>(trial % 4), jpeg, buffer.samples.data(),
                                        buffer.imageBytes(), buffer.stride(), &message);
        // An assertion, not an expectation: after a failed decode the buffer says nothing useful,
        // and the trace above names the settings to repeat.
        ASSERT_EQ(status, ZIRCONV_OK) << message.text;
        EXPECT_TRUE(buffer.image() == expectedFull(image, options.pointTransform));
        EXPECT_TRUE(buffer.outsideUntouched());
    }
}

// The place of byte `offset` of the `n`th scan header (0: the byte after
// the SOS marker's code).
size_t scanHeaderByte(const Bytes &jpeg, int n, size_t offset) {
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        // `n` is lowered only when a marker matches, because && stops at the first false operand;
        // n = 2 therefore skips two scans and takes the third. Coded data cannot match by chance,
        // since a 0xFF in it is followed by a zero byte or a restart code.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && n-- == 0) return i + 2 + offset;
    }
    // Records a failure but does not stop the test; the 0 returned is just a valid index, not a
    // place in a scan header.
    ADD_FAILURE() << "no such scan";
    return 0;
}

// The info call checks every scan header the full-precision decode needs,
// not the first alone, and fails as the decode does.
TEST(LosslessInfo, ChecksEveryScanTheDecodeNeeds) {
    LosslessImage image = randomImage(9, 6, 8, 3, 1, 5);
    EncodeOptions options;
    options.layout = ScanLayout::OneScanPerComponent;
    const Bytes jpeg = zirconv_test::encodeLossless(image, options);
    // Scan header after the code: Ls(2) Ns(1) Cs Td/Ta Ss Se AhAl.
    const size_t thirdSelector = scanHeaderByte(jpeg, 2, 3);
    const size_t thirdTables = scanHeaderByte(jpeg, 2, 4);
    const size_t thirdPredictor = scanHeaderByte(jpeg, 2, 5);
    struct Case {
        const char *name;
        Bytes bytes;
        ZirConvStatus status;
    };
    std::vector<Case> cases = {{"intact", jpeg, ZIRCONV_OK}};
    // Starts from the intact stream each time, so a case differs from it in one byte and the cases
    // do not add up.
    auto with = [&](size_t at, uint8_t value) {
        Bytes changed = jpeg;
        changed[at] = value;
        return changed;
    };
    cases.push_back({"undefined predictor", with(thirdPredictor, 8), ZIRCONV_CORRUPT_DATA});
    // The high four bits choose the table, so 0x30 asks for table 3.
    cases.push_back({"undefined table", with(thirdTables, 0x30), ZIRCONV_CORRUPT_DATA});
    // Copies the selector of the first scan into the third. One component is then coded twice and
    // the last one never, although each scan header is well formed by itself.
    cases.push_back({"first component again", with(thirdSelector, jpeg[scanHeaderByte(jpeg, 0, 3)]),
                     ZIRCONV_CORRUPT_DATA});
    // The selector is three bytes after the marker's end and the marker has two bytes, so five
    // back is its 0xFF. The copy ends just before the third scan, and the EOI added next closes it
    // cleanly.
    Bytes noThirdScan(jpeg.begin(), jpeg.begin() + static_cast<long>(thirdSelector) - 5);
    noThirdScan.insert(noThirdScan.end(), {0xFF, 0xD9});
    cases.push_back({"EOI before the last scan", noThirdScan, ZIRCONV_DATA_ENDS_EARLY});
    for (const Case &c : cases) {
        for (Input input : kInputs) {
            ZirConvLosslessInfo info = newInfo();
            ZirConvMessage infoMessage = newMessage();
            EXPECT_EQ(readInfo(input, c.bytes, &info, &infoMessage), c.status)
                << c.name << ": " << infoMessage.text;
            SampleBuffer buffer(9 * 3, 6);
            ZirConvMessage message = newMessage();
            EXPECT_EQ(decode16(input, c.bytes, buffer.samples.data(), buffer.imageBytes(),
                               buffer.stride(), &message),
                      c.status)
                << c.name;
            // The texts must match too, so both calls have to find the same fault first and
            // describe it in the same words.
            EXPECT_STREQ(message.text, infoMessage.text) << c.name;
        }
    }
}

// Each scan has its own point transform: the samples of its components are
// shifted by it, and kept to the precision before the shift.
TEST(LosslessFullPrecision, EachScanShiftsByItsOwnPointTransform) {
    // Only the header of the third scan is changed; its data stays coded for a transform of 0. Its
    // first prediction drops from 128 to 64, so the source values no longer apply to it and only
    // general properties can be checked.
    const int width = 9, height = 6;
    LosslessImage image = randomImage(width, height, 8, 3, 1, 21);
    EncodeOptions options;
    options.layout = ScanLayout::OneScanPerComponent;
    Bytes jpeg = zirconv_test::encodeLossless(image, options);
    // Scan header after the code: Ls(2) Ns(1) Cs Td/Ta Ss Se AhAl.
    jpeg[scanHeaderByte(jpeg, 2, 7)] = 0x01;
    SampleBuffer buffer(width * 3, height);
    ASSERT_EQ(decode16(Input::Memory, jpeg, buffer.samples.data(), buffer.imageBytes(),
                       buffer.stride(), nullptr),
              ZIRCONV_OK);
    const std::vector<uint16_t> expected = expectedFull(image, 0);
    const std::vector<uint16_t> decoded = buffer.image();
    for (size_t i = 0; i < decoded.size(); ++i) {
        // Samples are interleaved, so remainders 0 and 1 belong to the first two scans. These must
        // match the source exactly, which shows that the third scan's shift does not reach them.
        if (i % 3 < 2) {
            ASSERT_EQ(decoded[i], expected[i]) << i;
        } else {
            ASSERT_EQ(decoded[i] % 2, 0) << i;
            // Eight bits are kept before the shift, so the limit is 510 and not 255.
            ASSERT_LE(decoded[i], 255 << 1) << i;
        }
    }
}

// A predictor above 7 is undefined: the calls of 1.1 refuse it from the
// scan header, also where no sample would use it (every row the first of a
// restart interval). The legacy import keeps decoding such a file.
TEST(LosslessInfo, UndefinedPredictorIsRefusedFromTheHeader) {
    LosslessImage image = randomImage(7, 4, 8, 1, 1, 9);
    EncodeOptions options;
    options.psv = 8;
    // One row per interval makes each row start afresh, so the predictor 8 in the header is never
    // needed for a sample. A decoder that looked at it only when using it would miss it.
    options.restartRows = 1;
    const Bytes jpeg = zirconv_test::encodeLossless(image, options);
    ZirConvLosslessInfo info = newInfo();
    ZirConvMessage message = newMessage();
    EXPECT_EQ(readInfo(Input::Memory, jpeg, &info, &message), ZIRCONV_CORRUPT_DATA);
    EXPECT_EQ(std::string(message.text),
              zirconv_test::failureMessage(ZIRCONV_CORRUPT_DATA, "Warning: Undefined PSV"));
    SampleBuffer buffer(7, 4);
    EXPECT_EQ(decode16(Input::Memory, jpeg, buffer.samples.data(), buffer.imageBytes(),
                       buffer.stride(), nullptr),
              ZIRCONV_CORRUPT_DATA);
    // The refusal comes from the header, so not even the first row may have been written.
    EXPECT_TRUE(buffer.allUntouched());
    std::vector<uint8_t> legacy(7 * 4);
    MemoryStream source(jpeg);
    EXPECT_EQ(ZirConv_LosslessJPEG_Import_FromStream(&source, legacy.data(), 7, 4, 7, nullptr), 1);
}

// A 4:2:2 frame spread over several scans: the full-precision decode takes
// it (round trips above); the legacy import, which converts colour from
// whole rows of one scan, refuses a three-component one, and the info call's
// legacy members say so. With two components the legacy import shows the
// first alone and takes it.
TEST(LosslessInfo, LegacyMembersAreZeroWhereTheImportRefuses) {
    for (int components : {2, 3}) {
        SCOPED_TRACE(components);
        LosslessImage image = randomImage(11, 5, 8, components, 2, 3);
        EncodeOptions options;
        options.layout = ScanLayout::OneScanPerComponent;
        const Bytes jpeg = zirconv_test::encodeLossless(image, options);
        ZirConvLosslessInfo info = newInfo();
        ASSERT_EQ(readInfo(Input::Memory, jpeg, &info, nullptr), ZIRCONV_OK);
        EXPECT_EQ(info.fullBytesPerPixel, 2 * components);
        // Sized for three bytes per pixel, the larger of the two cases; the stride passed below is
        // 33 for three components and 11 for two.
        std::vector<uint8_t> legacy(11 * 5 * 3);
        MemoryStream source(jpeg);
        const int32_t imported = ZirConv_LosslessJPEG_Import_FromStream(
            &source, legacy.data(), 11, 5, 11 * (components == 3 ? 3 : 1), nullptr);
        if (components == 3) {
            EXPECT_EQ(imported, 0);
            // The info call itself succeeds here, so zero in these members is the only sign a host
            // gets that the legacy import would fail.
            EXPECT_EQ(info.legacyBytesPerPixel, 0);
            EXPECT_EQ(info.legacyBytesPerRow, 0);
            EXPECT_EQ(info.legacyTotalBytes, 0u);
        } else {
            EXPECT_EQ(imported, 1);
            EXPECT_EQ(info.legacyBytesPerPixel, 1);
            EXPECT_EQ(info.legacyTotalBytes, 55u);
        }
    }
}

// For 8 bits and less the full samples are the legacy bytes before the layout
// change: same values, top-down, frame order.
TEST(LosslessFullPrecision, EightBitSamplesEqualTheLegacyBytes) {
    LosslessImage image = randomImage(23, 9, 8, 1, 1, 77);
    EncodeOptions options;
    options.psv = 5;
    const Bytes jpeg = zirconv_test::encodeLossless(image, options);
    // No padding and no guard, so sample x of row y is simply at y x 23 + x in the comparison
    // below.
    SampleBuffer full(23, 9, 0, 0);
    ASSERT_EQ(decode16(Input::Memory, jpeg, full.samples.data(), full.imageBytes(), full.stride(),
                       nullptr),
              ZIRCONV_OK);
    std::vector<uint8_t> legacy(23 * 9);
    MemoryStream source(jpeg);
    ASSERT_EQ(ZirConv_LosslessJPEG_Import_FromStream(&source, legacy.data(), 23, 9, 23, nullptr),
              1);
    for (int y = 0; y < 9; ++y) {
        // The legacy rows run from the bottom up: row 0 of the full image is compared with legacy
        // row 8, which starts at byte 184.
        for (int x = 0; x < 23; ++x) ASSERT_EQ(full.samples[y * 23 + x], legacy[(8 - y) * 23 + x]);
    }
}

// --- The buffer the caller passes ------------------------------------------------------------

TEST(LosslessFullPrecision, RefusesABufferTheImageDoesNotFitBeforeWriting) {
    LosslessImage image = randomImage(10, 6, 12, 3, 1, 5);
    const Bytes jpeg = zirconv_test::encodeLossless(image, EncodeOptions{});
    const int32_t row = 10 * 3 * 2;  // bytes
    // The bytes needed are stride x (rows - 1) + row, because the last row may end where its
    // samples end. With a row of 60 and a stride of 62 that is 5 x 62 + 60 = 370: 370 is accepted
    // and 369 refused. An odd stride would put rows between 16-bit samples, so it is a bad
    // argument and not a matter of size.
    struct Case {
        const char *name;
        int32_t stride;
        size_t size;
        ZirConvStatus status;
    } cases[] = {
        {"fits exactly", row, size_t(row) * 6, ZIRCONV_OK},
        {"one byte short", row, size_t(row) * 6 - 1, ZIRCONV_BUFFER_TOO_SMALL},
        {"last row without the rest of its stride", row + 2, size_t(row + 2) * 5 + row, ZIRCONV_OK},
        {"last row cut", row + 2, size_t(row + 2) * 5 + row - 1, ZIRCONV_BUFFER_TOO_SMALL},
        {"stride shorter than a row", row - 2, size_t(row) * 6, ZIRCONV_BUFFER_TOO_SMALL},
        {"odd stride", row + 1, size_t(row + 1) * 6, ZIRCONV_BAD_ARGUMENT},
        {"zero stride", 0, size_t(row) * 6, ZIRCONV_BAD_ARGUMENT},
        {"negative stride", -row, size_t(row) * 6, ZIRCONV_BAD_ARGUMENT},
        {"size zero", row, 0, ZIRCONV_BUFFER_TOO_SMALL},
    };
    for (const Case &c : cases) {
        // Holds 6 x 31 + 64 = 250 samples, 500 bytes, which is more than any size claimed above. A
        // decode that ignored the claimed size would still write inside the vector, where the
        // check below sees it.
        std::vector<uint16_t> samples(6 * (row + 2) / 2 + 64, kUntouched);
        ZirConvMessage message = newMessage();
        ZirConvStatus status = ZirConv_LosslessJPEG_Decode16_FromMemory(
            jpeg.data(), jpeg.size(), samples.data(), c.size, c.stride, nullptr, &message);
        EXPECT_EQ(status, c.status) << c.name << ": " << message.text;
        // Successful cases have written their samples, so the checks for an untouched buffer and a
        // message apply to refusals only.
        if (c.status == ZIRCONV_OK) continue;
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](uint16_t s) {
            return s == kUntouched;
        })) << c.name;
        EXPECT_STRNE(message.text, "") << c.name;
    }
    // The 1000 bytes claimed would be enough for the image, so the missing pointer is the only
    // thing wrong.
    EXPECT_EQ(ZirConv_LosslessJPEG_Decode16_FromMemory(jpeg.data(), jpeg.size(), nullptr, 1000, row,
                                                       nullptr, nullptr),
              ZIRCONV_BAD_ARGUMENT);
}

TEST(LosslessFullPrecision, FramesOfMoreThanFourComponentsAreRefused) {
    LosslessImage image = randomImage(4, 3, 8, 4, 1, 3);
    Bytes jpeg = zirconv_test::encodeLossless(image, EncodeOptions{});
    // Five components in the frame; the scan still names the first four.
    Bytes five;
    for (size_t i = 0; i < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC3) {
            // The length counts its own two bytes, so the segment ends at i + 2 + length. For four
            // components it is 8 + 3 x 4 = 20 and grows to 23, which still fits in the low byte
            // written below.
            uint16_t length = static_cast<uint16_t>(jpeg[i + 2] << 8 | jpeg[i + 3]);
            five.insert(five.end(), {0xFF, 0xC3, 0, static_cast<uint8_t>(length + 3)});
            // Copies five bytes: the precision and the two-byte height and width. The component
            // count at i + 9 is skipped, as a 5 takes its place.
            five.insert(five.end(), jpeg.begin() + static_cast<long>(i) + 4,
                        jpeg.begin() + static_cast<long>(i) + 9);
            five.push_back(5);
            // The four old component entries, three bytes each, are kept; the fifth goes after
            // them, and the rest of the file follows unchanged.
            five.insert(five.end(), jpeg.begin() + static_cast<long>(i) + 10,
                        jpeg.begin() + static_cast<long>(i) + 2 + length);
            five.insert(five.end(), {99, 0x11, 0});
            five.insert(five.end(), jpeg.begin() + static_cast<long>(i) + 2 + length, jpeg.end());
            break;
        }
        five.push_back(jpeg[i]);
    }
    // The info call answers for the full-precision decode, and still says
    // what the legacy import writes.
    ZirConvLosslessInfo info = newInfo();
    ASSERT_EQ(readInfo(Input::Memory, five, &info, nullptr), ZIRCONV_UNSUPPORTED);
    // The struct is filled in although the status is a refusal, so a host can still see why. The
    // full-precision row is 0 because there is no such decode to size a buffer for.
    EXPECT_EQ(info.components, 5);
    EXPECT_EQ(info.fullBytesPerRow, 0);
    EXPECT_EQ(info.legacyBytesPerPixel, 1);
    // Room for all five components, with a stride of 4 x 5 x 2 = 40 bytes, so the refusal cannot
    // be blamed on the buffer.
    std::vector<uint16_t> samples(4 * 3 * 5, kUntouched);
    EXPECT_EQ(decode16(Input::Memory, five, samples.data(), samples.size() * 2, 40, nullptr),
              ZIRCONV_UNSUPPORTED);
    std::vector<uint8_t> legacy(12);
    MemoryStream source(five);
    EXPECT_EQ(ZirConv_LosslessJPEG_Import_FromStream(&source, legacy.data(), 4, 3, 4, nullptr), 1);
}

}  // namespace

namespace {

// Reconstruction is modulo 2^P: a difference that carries a sample past the
// precision (+255 on a first-sample prediction of 128, at 8 bits) gives the
// sample's low P bits, never a value a 2^P-entry table cannot index.
TEST(LosslessFullPrecision, SamplesStayWithinThePrecision) {
    // The first prediction is 2^(P - Pt - 1). The cases give 383 & 255 = 127, then 32 + 63 = 95
    // shifted to 380, then 6143 & 4095 = 2047, and finally 1. In the second, 95 needs more than
    // the six bits left by the transform and is still kept, as the limit is P bits before the
    // shift.
    struct Case {
        int precision, pointTransform;
        int32_t difference;
        uint16_t expected;  // of the shifted sample
    } cases[] = {
        {8, 0, 255, (128 + 255) & 0xFF},
        {8, 2, 63, ((32 + 63) & 0xFF) << 2},
        {12, 0, 4095, (2048 + 4095) & 0xFFF},
        {16, 0, -32767, static_cast<uint16_t>(32768 - 32767)},
    };
    for (const Case &c : cases) {
        lossless_test::BitWriter data;
        // A single difference is all the data of a 1x1 image, so the sample depends on nothing but
        // the first prediction and this value.
        data.difference(c.difference);
        lossless_test::JpegBuilder jpeg =
            lossless_test::grayHeader(1, 1, 1, c.pointTransform, c.precision);
        jpeg.raw(data.finish()).eoi();
        // The starting value is none of the expected results, so a decode that reports success
        // without writing is noticed.
        uint16_t sample = 0xABCD;
        ASSERT_EQ(
            ZirConv_LosslessJPEG_Decode16_FromMemory(jpeg.bytes().data(), jpeg.bytes().size(),
                                                     &sample, sizeof sample, 2, nullptr, nullptr),
            ZIRCONV_OK)
            << c.precision << " bits, " << c.difference;
        EXPECT_EQ(sample, c.expected) << c.precision << " bits, " << c.difference;
        // The limit moves with the transform: 8 bits shifted by 2 may reach 255 x 4 = 1020. The
        // unsigned 1 keeps the shift by 16 well within range.
        EXPECT_LE(sample, ((1u << c.precision) - 1) << c.pointTransform);
    }
}

}  // namespace
