// The lossless export with threads: every thread count writes the file of
// one thread, byte for byte, reports the same automatic choice and the same
// progress, on the caller's thread only. The images are large enough to be
// shared among threads (at least 65536 samples) except where a case checks
// the shapes that stay on one thread; half of each image's rows are noise,
// so that coded data is full of 0xFF bytes wherever the band edges fall.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lossless/lossless_export_helpers.h"

namespace lossless_export_test {
namespace {

constexpr int32_t kAuto = ZIRCONV_PREDICTOR_AUTO;
const int32_t kThreadCounts[] = {2, 3, 4, 7};

struct ThreadCase {
    int32_t width, height, components, precision, bytesPerSample;
    int32_t predictor;
    bool scanPerComponent;
    int32_t pointTransform, restartRows;
    bool fixedTable;
};

std::string describe(const ThreadCase &c) {
    std::ostringstream text;
    text << c.width << "x" << c.height << "x" << c.components << " P" << c.precision << " "
         << c.bytesPerSample << "-byte psv" << c.predictor << (c.scanPerComponent ? " scans" : "")
         << " Pt" << c.pointTransform << " restart" << c.restartRows
         << (c.fixedTable ? " fixed" : " optimal");
    return text.str();
}

// Every predictor and the automatic one (with and without a scan per
// component), precisions 2 to 16, 1 to 4 components, both table modes, no
// restarts, restarts every row, intervals that do not divide the height and
// fewer intervals than threads (bands that start inside an interval); and
// one row, one column and fewer rows than threads.
const ThreadCase kCases[] = {
    {301, 260, 1, 8, 1, 1, false, 0, 0, false},
    {301, 260, 1, 8, 1, 1, false, 0, 0, true},
    {300, 250, 1, 2, 1, 7, false, 0, 0, false},
    {257, 131, 2, 12, 2, 2, false, 0, 1, false},
    {257, 131, 2, 12, 2, 3, false, 2, 7, false},
    {199, 120, 3, 16, 2, 4, false, 0, 0, false},
    {199, 120, 3, 16, 2, 5, false, 3, 11, true},
    {160, 110, 4, 10, 2, 6, false, 0, 0, false},
    {160, 110, 4, 5, 1, 7, false, 1, 50, false},
    {250, 270, 1, 6, 2, 1, false, 0, 100, false},
    {640, 110, 1, 16, 2, kAuto, false, 0, 0, false},
    {300, 230, 1, 3, 1, kAuto, false, 0, 60, true},
    {200, 120, 3, 8, 1, kAuto, true, 0, 0, false},
    {200, 120, 3, 8, 1, kAuto, true, 0, 13, true},
    {128, 140, 4, 14, 2, kAuto, true, 2, 0, false},
    {150, 150, 3, 14, 2, kAuto, false, 1, 1, false},
    {65535, 1, 2, 8, 1, 1, false, 0, 0, false},
    {65535, 1, 1, 16, 2, kAuto, true, 0, 0, false},
    {1, 40000, 2, 9, 2, 4, false, 0, 0, false},
    {1, 40000, 2, 9, 2, kAuto, true, 0, 7, false},
    {30000, 3, 1, 8, 1, 5, false, 0, 0, false},
    {20000, 5, 2, 16, 2, kAuto, true, 0, 1, false},
    {13000, 6, 3, 11, 2, 6, false, 0, 4, false},
    // A later band of more coded data than its first piece of memory holds
    // (about 1.5 MB with two threads): joined from pieces of two sizes.
    {1500, 1500, 1, 16, 2, 1, false, 0, 0, false},
};

// What the progress callback saw: the values, and whether any came on a
// thread other than the one encoding.
struct ProgressSeen {
    std::mutex lock;
    std::thread::id caller;
    std::vector<int32_t> values;
    bool elsewhere = false;
};
ProgressSeen progressSeen;

void recordProgress(int32_t percent) {
    std::lock_guard<std::mutex> guard(progressSeen.lock);
    progressSeen.values.push_back(percent);
    if (std::this_thread::get_id() != progressSeen.caller) progressSeen.elsewhere = true;
}

// One encode's results: the file, the reported choice and the progress.
struct Outcome {
    Encoded encoded;
    int32_t chosenPredictor = 0, chosenScans = 0;
    int32_t chosenComponentPredictors[4] = {};
    std::vector<int32_t> progress;
    bool progressElsewhere = false;
};

ZirConvLosslessEncodeOptions optionsFor(const ThreadCase &c, int32_t threads) {
    ZirConvLosslessEncodeOptions options =
        encodeOptions(c.predictor, c.pointTransform, c.restartRows, c.fixedTable);
    options.scanPerComponent = c.scanPerComponent ? 1 : 0;
    options.threads = threads;
    options.progress = &recordProgress;
    return options;
}

// The size query, then the file into memory (encodeToMemory).
Outcome encodeWith(const SourceImage &image, const ThreadCase &c, int32_t threads) {
    {
        std::lock_guard<std::mutex> guard(progressSeen.lock);
        progressSeen.caller = std::this_thread::get_id();
        progressSeen.values.clear();
        progressSeen.elsewhere = false;
    }
    ZirConvLosslessEncodeOptions options = optionsFor(c, threads);
    Outcome outcome;
    outcome.encoded = encodeToMemory(image, &options);
    outcome.chosenPredictor = options.chosenPredictor;
    outcome.chosenScans = options.chosenScans;
    std::memcpy(outcome.chosenComponentPredictors, options.chosenComponentPredictors,
                sizeof outcome.chosenComponentPredictors);
    std::lock_guard<std::mutex> guard(progressSeen.lock);
    outcome.progress = progressSeen.values;
    outcome.progressElsewhere = progressSeen.elsewhere;
    return outcome;
}

// The encode into a C host's stream.
ZirConvStatus encodeToCStream(CSink &sink, const SourceImage &image,
                              const ZirConvLosslessEncodeOptions &options) {
    const ZirConvCStream stream = sink.stream();
    return ZirConv_LosslessJPEG_Encode_ToCStream(&stream, image.bytes.data(), image.bytesPerSample,
                                                 image.width, image.height, image.components,
                                                 image.precision, image.stride, &options, nullptr);
}

SourceImage imageOf(const ThreadCase &c, uint32_t seed) {
    return SourceImage::mixed(c.width, c.height, c.components, c.precision, c.bytesPerSample, seed);
}

TEST(LosslessExportThreads, EveryThreadCountWritesTheFileOfOneThread) {
    uint32_t seed = 500;
    for (const ThreadCase &c : kCases) {
        SCOPED_TRACE(describe(c));
        const SourceImage image = imageOf(c, seed++);
        const Outcome one = encodeWith(image, c, 1);
        ASSERT_EQ(one.encoded.status, ZIRCONV_OK) << one.encoded.message;
        EXPECT_EQ(compareWithImport(one.encoded.file, image, c.pointTransform), "");
        EXPECT_FALSE(one.progress.empty());

        for (int32_t threads : kThreadCounts) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const Outcome many = encodeWith(image, c, threads);
            ASSERT_EQ(many.encoded.status, ZIRCONV_OK) << many.encoded.message;
            EXPECT_TRUE(many.encoded.file == one.encoded.file)
                << one.encoded.file.size() << " bytes from one thread, " << many.encoded.file.size()
                << " from more";
            EXPECT_EQ(many.chosenPredictor, one.chosenPredictor);
            EXPECT_EQ(many.chosenScans, one.chosenScans);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(many.chosenComponentPredictors[k], one.chosenComponentPredictors[k]);
            }
            EXPECT_EQ(many.progress, one.progress);
            EXPECT_FALSE(many.progressElsewhere) << "progress reported on another thread";
        }

        // An output written in pieces gets the same bytes.
        CSink sink;
        ASSERT_EQ(encodeToCStream(sink, image, optionsFor(c, 3)), ZIRCONV_OK);
        EXPECT_TRUE(sink.bytes == one.encoded.file);
    }
}

TEST(LosslessExportThreads, CountsOutsideOneToSixtyFour) {
    const ThreadCase c = kCases[0];
    const SourceImage image = imageOf(c, 7);
    const Outcome one = encodeWith(image, c, 1);
    ASSERT_EQ(one.encoded.status, ZIRCONV_OK);
    for (int32_t threads : {0, 65, 1000}) {
        const Outcome other = encodeWith(image, c, threads);
        ASSERT_EQ(other.encoded.status, ZIRCONV_OK) << threads << " threads";
        EXPECT_TRUE(other.encoded.file == one.encoded.file) << threads << " threads";
    }
    for (int32_t threads : {-1, INT32_MIN}) {
        ZirConvLosslessEncodeOptions options = optionsFor(c, threads);
        const Encoded refused = encodeToMemory(image, &options);
        EXPECT_EQ(refused.status, ZIRCONV_BAD_ARGUMENT) << threads << " threads";
        EXPECT_NE(refused.message.find("threads"), std::string::npos) << refused.message;
    }
}

// A caller built before `threads` existed passes a size that ends before
// it: whatever the bytes after that size hold (here a negative count), the
// encode uses the caller's thread and writes nothing there.
TEST(LosslessExportThreads, StructWithoutThreadsMeansOneThread) {
    const ThreadCase c = kCases[12];  // automatic predictor: the choice is written back
    const SourceImage image = imageOf(c, 9);
    const Outcome one = encodeWith(image, c, 1);
    ASSERT_EQ(one.encoded.status, ZIRCONV_OK);

    const size_t withoutThreads = offsetof(ZirConvLosslessEncodeOptions, threads);
    const size_t firstVersion =
        offsetof(ZirConvLosslessEncodeOptions, progress) + sizeof(ProgressCallback);
    for (size_t size : {withoutThreads, withoutThreads + 2, firstVersion}) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::vector<uint8_t> storage(sizeof(ZirConvLosslessEncodeOptions) + 16, 0xA5);
        ZirConvLosslessEncodeOptions older = optionsFor(c, 1);
        older.size = static_cast<uint32_t>(size);
        std::memcpy(storage.data(), &older, size);
        const std::vector<uint8_t> tail(storage.begin() + static_cast<ptrdiff_t>(size),
                                        storage.end());
        const Encoded encoded =
            encodeToMemory(image, reinterpret_cast<ZirConvLosslessEncodeOptions *>(storage.data()));
        ASSERT_EQ(encoded.status, ZIRCONV_OK) << encoded.message;
        // The first version has no scanPerComponent either: its file may differ.
        if (size != firstVersion) {
            EXPECT_TRUE(encoded.file == one.encoded.file);
        }
        EXPECT_TRUE(std::vector<uint8_t>(storage.begin() + static_cast<ptrdiff_t>(size),
                                         storage.end()) == tail)
            << "written past the caller's size";
    }
}

// A refused write ends a threaded encode with the output's status, whether
// it comes in the first band or in the join of the later ones.
TEST(LosslessExportThreads, RefusedWriteIsAnOutputError) {
    const ThreadCase c = {1024, 512, 1, 16, 2, 1, false, 0, 0, false};
    const SourceImage image = imageOf(c, 11);
    CSink whole;
    ASSERT_EQ(encodeToCStream(whole, image, optionsFor(c, 2)), ZIRCONV_OK);
    ASSERT_GT(whole.writes, 8) << "the file should come in several writes";
    for (int accept : {1, whole.writes / 2 + 1, whole.writes - 1}) {
        CSink sink;
        sink.acceptWrites = accept;
        EXPECT_EQ(encodeToCStream(sink, image, optionsFor(c, 2)), ZIRCONV_IO_ERROR)
            << "writes accepted: " << accept;
    }
}

}  // namespace
}  // namespace lossless_export_test
