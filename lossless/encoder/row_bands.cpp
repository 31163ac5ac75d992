#include "lossless/encoder/row_bands.h"

namespace zirconv::lossless {

namespace {

// Below this many samples starting a thread costs about as much as it saves.
constexpr int64_t kLeastSamplesForThreads = 65536;

int32_t bandCount(const EncodeJob &job) {
    const int64_t samples = int64_t{job.width} * job.height * job.components;
    if (job.threads <= 1 || job.height == 1 || samples < kLeastSamplesForThreads) return 1;
    return job.threads < job.height ? job.threads : job.height;
}

// `count` bands over `units` units of `unitRows` rows each (the last unit
// may be shorter), as equal as whole units allow.
std::vector<RowBand> bandsOfUnits(const EncodeJob &job, int32_t count, int64_t units,
                                  int32_t unitRows) {
    std::vector<RowBand> bands(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int64_t firstUnit = units * i / count;
        const int64_t endUnit = units * (i + 1) / count;
        bands[i].first = static_cast<int32_t>(firstUnit * unitRows);
        bands[i].end = i + 1 == count ? job.height : static_cast<int32_t>(endUnit * unitRows);
    }
    return bands;
}

}  // namespace

std::vector<RowBand> countingBands(const EncodeJob &job) {
    return bandsOfUnits(job, bandCount(job), job.height, 1);
}

std::vector<RowBand> codingBands(const EncodeJob &job) {
    const int32_t count = bandCount(job);
    if (job.restartRows != 0) {
        const int64_t intervals = (int64_t{job.height} + job.restartRows - 1) / job.restartRows;
        if (intervals >= count) return bandsOfUnits(job, count, intervals, job.restartRows);
    }
    return bandsOfUnits(job, count, job.height, 1);
}

}  // namespace zirconv::lossless
