#include "lossless/decoder/later_rows.h"

#include <algorithm>
#include <vector>

#include "common/thread_team.h"
#include "lossless/decoder/row_output.h"
#include "lossless/decoder/rows_from_differences.h"
#include "lossless/decoder/running_sum.h"
#include "lossless/decoder/scan_setup.h"

namespace zirconv::lossless {

void rowsOfRunningSums(const DecoderContext &ctx, const LaterRows &band) {
    // The first group of each row, from the row above's (above[r]: the row
    // above row r's): the one part of a row that waits for the row above.
    const int32_t group = groupSamplesOf(ctx);
    const RowReconstructor reconstructRow = reconstructorFor(ctx);
    std::vector<uint16_t> above(static_cast<size_t>(band.rows + 1) * group);
    std::copy(band.previous, band.previous + group, above.begin());
    for (int64_t r = 0; r < band.rows; ++r) {
        uint16_t *first = above.data() + r * group;
        if (group == 1) {
            first[1] = static_cast<uint16_t>(first[0] + band.differences[r * band.width]);
        } else {
            reconstructRow(band.differences + r * band.width, group, band.base, first + group,
                           first);
        }
    }
    const int64_t half = band.rows / 2;
    const uint64_t height = static_cast<uint64_t>(ctx.info.height);
    const bool alone = ctx.info.componentCount == 1;
    const uint16_t mask = static_cast<uint16_t>((1u << ctx.info.precision) - 1);
    const int pt = ctx.info.pointTransform;
    // A row from its differences and its first group's row above: in
    // groups, below a row that holds that group (the loops read the rest of
    // the row above, which predictor 1 does not take).
    const auto rowAt = [&](int64_t r, uint16_t *out, std::vector<uint16_t> &rowAbove) {
        const int16_t *d = band.differences + r * band.width;
        const uint16_t *first = above.data() + r * group;
        if (group == 1) {
            runningSum(d, band.width, first[0], out);
            return;
        }
        std::copy(first, first + group, rowAbove.begin());
        reconstructRow(d, band.width, band.base, out, rowAbove.data());
    };
    ThreadTeam::run(2, [&](size_t part) {
        std::vector<uint16_t> row(static_cast<size_t>(band.width));
        std::vector<uint16_t> rowAbove(group == 1 ? 0 : static_cast<size_t>(band.width));
        const int64_t from = part == 0 ? 0 : half;
        const int64_t to = part == 0 ? half : band.rows;
        for (int64_t r = from; r < to; ++r) {
            // The caller's thread reports for both halves, as it goes
            // through its own: each row as one thread does.
            if (part == 0 && band.progress != nullptr) {
                band.progress->at(static_cast<uint64_t>(band.firstRow + 2 * r), height);
                band.progress->at(static_cast<uint64_t>(band.firstRow + 2 * r + 1), height);
            }
            const int32_t at = band.firstRow + static_cast<int32_t>(r);
            if (alone) {
                // The frame's only component: straight into its row.
                runningSumStored(band.differences + r * band.width, band.width,
                                 above[static_cast<size_t>(r)],
                                 reinterpret_cast<uint16_t *>(ctx.target.buffer +
                                                              ptrdiff_t{at} * ctx.target.stride),
                                 mask, pt);
            } else {
                rowAt(r, row.data(), rowAbove);
                emitFullRowAt(ctx, at, row.data());
            }
        }
    });
    // The last row stays as the row above the next.
    std::vector<uint16_t> rowAbove(group == 1 ? 0 : static_cast<size_t>(band.width));
    rowAt(band.rows - 1, band.previous, rowAbove);
}

}  // namespace zirconv::lossless
