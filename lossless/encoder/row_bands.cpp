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

// `count` equal bands over `units` (at least `count`) units of `unitRows`
// rows each (the last unit may be shorter), each band at least one unit.
// Equal, for the coding pass too: the first band is coded straight into the
// file, a later one into memory joined after the rest, but that memory stays
// mapped from one encode to the next (see chunked_bytes.h), so a later
// band's rows cost what the first band's do and the join is short (measured
// against a first band of 5/4 of the others' share: 1.91 against 1.76 times
// one thread on an 8-bit photograph, 1.90 against 1.81 on 16-bit MR slices).
std::vector<RowBand> bandsOfUnits(const EncodeJob &job, int32_t count, int64_t units,
                                  int32_t unitRows) {
    std::vector<RowBand> bands(static_cast<size_t>(count));
    int64_t previousUnit = 0;
    for (int32_t i = 1; i < count; ++i) {
        int64_t unit = units * i / count;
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
    return bandsOfUnits(job, bandCount(job), job.height, 1);
}

std::vector<RowBand> codingBands(const EncodeJob &job) {
    const int32_t count = bandCount(job);
    if (job.restartRows != 0) {
        const int64_t intervals = (int64_t{job.height} + job.restartRows - 1) / job.restartRows;
        if (intervals >= count) {
            return bandsOfUnits(job, count, intervals, job.restartRows);
        }
    }
    return bandsOfUnits(job, count, job.height, 1);
}

}  // namespace zirconv::lossless
