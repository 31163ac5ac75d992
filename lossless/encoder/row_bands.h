// How the rows of one encode are shared among threads: consecutive bands of
// rows, one per thread, each counted or coded on its own and the results
// put together in band order. An image too small to be worth a thread (or
// of one row) is one band.
#pragma once

#include <cstdint>
#include <vector>

#include "lossless/encoder/job.h"

namespace zirconv::lossless {

struct RowBand {
    int32_t first = 0;  // the band's first row
    int32_t end = 0;    // one past its last
    int32_t rows() const { return end - first; }
};

// Whether row `y` is the first of the image or of a restart interval: such a
// row is predicted from the left, its first pixel from the midpoint, and
// never uses the row above.
inline bool startsInterval(const EncodeJob &job, int32_t y) {
    return y == 0 || (job.restartRows != 0 && y % job.restartRows == 0);
}

// Bands of about equal height for a counting pass, at most job.threads.
std::vector<RowBand> countingBands(const EncodeJob &job);

// Bands for the coding pass: on restart interval edges when there are at
// least as many intervals as bands (each band but the first then starts on
// a byte, after its restart marker), else of about equal height.
std::vector<RowBand> codingBands(const EncodeJob &job);

}  // namespace zirconv::lossless
