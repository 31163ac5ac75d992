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

// The first band's share against each later band's, in quarters. A later
// band is coded into memory it must first take from the system, and joined
// into the file after the rest; the first band is coded straight into the
// file, so it takes a little more of the rows for all to end together.
constexpr int64_t kFirstBandQuarters = 5;
constexpr int64_t kLaterBandQuarters = 4;

// `count` bands over `units` (at least `count`) units of `unitRows` rows each
// (the last unit may be shorter); each band at least one unit, the first
// weighted by `firstQuarters`.
std::vector<RowBand> bandsOfUnits(const EncodeJob &job, int32_t count, int64_t units,
                                  int32_t unitRows, int64_t firstQuarters) {
    std::vector<RowBand> bands(static_cast<size_t>(count));
    const int64_t total = firstQuarters + kLaterBandQuarters * (count - 1);
    int64_t previousUnit = 0;
    for (int32_t i = 1; i < count; ++i) {
        int64_t unit = units * (firstQuarters + kLaterBandQuarters * (i - 1)) / total;
        if (unit < previousUnit + 1) unit = previousUnit + 1;
        if (unit > units - (count - i)) unit = units - (count - i);
        bands[i - 1].end = bands[i].first = static_cast<int32_t>(unit * unitRows);
        previousUnit = unit;
    }
    bands[count - 1].end = job.height;
    return bands;
}

}  // namespace

std::vector<RowBand> countingBands(const EncodeJob &job) {
    // Every band of a counting pass costs the same per row.
    return bandsOfUnits(job, bandCount(job), job.height, 1, kLaterBandQuarters);
}

std::vector<RowBand> codingBands(const EncodeJob &job) {
    const int32_t count = bandCount(job);
    if (job.restartRows != 0) {
        const int64_t intervals = (int64_t{job.height} + job.restartRows - 1) / job.restartRows;
        if (intervals >= count) {
            return bandsOfUnits(job, count, intervals, job.restartRows, kFirstBandQuarters);
        }
    }
    return bandsOfUnits(job, count, job.height, 1, kFirstBandQuarters);
}

}  // namespace zirconv::lossless
