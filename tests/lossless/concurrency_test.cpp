// Each import keeps its decoder state to itself: two threads decoding
// different files at the same time, over and over, both get exact results.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "lossless_test_helpers.h"
#include "support/memory_stream.h"
#include "support/test_files.h"
#include "zirconv.h"

using namespace lossless_test;
using zirconv_test::readFile;
using zirconv_test::testdataPath;

namespace {

struct Job {
    std::string name;
    int32_t width, height, bytesPerColumn;
};

// Runs on a worker thread and only counts failed rounds, each at most once; the test's own thread
// does the checking after the joins.
void decodeRepeatedly(const Job &job, int rounds, std::atomic<int> &failures) {
    std::vector<uint8_t> jpeg = readFile(testdataPath("lossless/good/" + job.name + ".jpg"));
    std::vector<uint8_t> expected = readFile(testdataPath("lossless/good/" + job.name + ".out"));
    const int32_t rowBytes = job.width * job.bytesPerColumn;
    for (int round = 0; round < rounds; ++round) {
        // A fresh zeroed buffer each round, so pixels left by an earlier good round cannot hide a
        // failed one.
        std::vector<uint8_t> pixels(expected.size(), 0);
        zirconv_test::MemoryStream stream(jpeg);
        // Emptied each round because the comparison below expects the reports of one import alone;
        // reports of the other thread must not mix in either.
        progressReports().clear();
        int32_t result = ZirConv_LosslessJPEG_Import_FromStream(
            &stream, pixels.data(), job.width, job.height, rowBytes, recordProgress);
        if (result != 1 || pixels != expected || progressReports() != expectedProgress(job.height))
            ++failures;
    }
}

TEST(LosslessConcurrency, TwoThreadsDecodeDifferentFilesAtOnce) {
    ASSERT_TRUE(zirconv_test::testdataAvailable());
    const Job gray{"cj_g8_psv1_1000x700", 1000, 700, 1};
    const Job colour{"cj_rgb12_psv4_rst5_999x701", 999, 701, 3};
    std::atomic<int> grayFailures{0}, colourFailures{0};
    std::thread first([&] { decodeRepeatedly(gray, 12, grayFailures); });
    std::thread second([&] { decodeRepeatedly(colour, 6, colourFailures); });
    // The threads hold references to the jobs and counters, so both must end before the counters
    // are judged and the locals go out of scope.
    first.join();
    second.join();
    EXPECT_EQ(grayFailures.load(), 0);
    EXPECT_EQ(colourFailures.load(), 0);
}

}  // namespace
