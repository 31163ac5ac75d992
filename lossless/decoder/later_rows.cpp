#include "lossless/decoder/later_rows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "common/thread_team.h"
#include "lossless/decoder/row_output.h"
#include "lossless/decoder/rows_from_differences.h"
#include "lossless/decoder/running_sum.h"

namespace zirconv::lossless {

void rowsOfRunningSums(const DecoderContext &ctx, const LaterRows &later) {
    const int16_t *d = later.differences;
    const int64_t rows = later.rows;
    const int32_t firstRow = later.firstRow;
    uint16_t *previous = later.previous;
    ProgressReport *progress = later.progress;
    const int32_t width = later.width;
    std::vector<uint16_t> above(static_cast<size_t>(rows));
    uint16_t start = previous[0];
    for (int64_t r = 0; r < rows; ++r) {
        above[static_cast<size_t>(r)] = start;
        start = static_cast<uint16_t>(start + d[r * width]);
    }
    const int64_t half = rows / 2;
    const uint64_t height = static_cast<uint64_t>(ctx.info.height);
    const bool alone = ctx.info.componentCount == 1;
    const uint16_t mask = static_cast<uint16_t>((1u << ctx.info.precision) - 1);
    const int pt = ctx.info.pointTransform;
    ThreadTeam::run(2, [&](size_t part) {
        std::vector<uint16_t> row(static_cast<size_t>(width));
        const int64_t from = part == 0 ? 0 : half;
        const int64_t to = part == 0 ? half : rows;
        for (int64_t r = from; r < to; ++r) {
            // The caller's thread reports for both halves, as it goes
            // through its own: each row as one thread does.
            if (part == 0 && progress != nullptr) {
                progress->at(static_cast<uint64_t>(firstRow + 2 * r), height);
                progress->at(static_cast<uint64_t>(firstRow + 2 * r + 1), height);
            }
            const int32_t at = firstRow + static_cast<int32_t>(r);
            if (alone) {
                // The frame's only component: straight into its row.
                runningSumStored(d + r * width, width, above[static_cast<size_t>(r)],
                                 reinterpret_cast<uint16_t *>(ctx.target.buffer +
                                                              ptrdiff_t{at} * ctx.target.stride),
                                 mask, pt);
            } else {
                runningSum(d + r * width, width, above[static_cast<size_t>(r)], row.data());
                emitFullRowAt(ctx, at, row.data());
            }
        }
    });
    // The last row stays as the row above the next.
    runningSum(d + (rows - 1) * width, width, above[static_cast<size_t>(rows - 1)], previous);
}

// The left half of each row on the caller's thread, the right half on
// the other once the left half of that row is there: the right half's
// first sample takes the left half's last (which the left half leaves
// in `lastOfLeft`), and the left half of a row takes nothing of the
// right half of the row above, so the caller's thread never waits.
// Each thread keeps its rows in rows of its own, as one thread does
// (rows a multiple of 4 KiB apart would make each load of the row above
// wait for the stores to the row below). With predictors 6 and 7 two
// rows at a time, side by side, as one thread rebuilds them.
void rowsInHalves(const DecoderContext &ctx, const LaterRows &later) {
    const int16_t *d = later.differences;
    const int64_t rows = later.rows;
    const int32_t firstRow = later.firstRow;
    uint16_t *previous = later.previous;
    ProgressReport *progress = later.progress;
    const int32_t width = later.width;
    const int32_t base = later.base;
    // At a cache line of the output where the rows are wide enough.
    const int32_t middle = width / 2 >= 32 ? width / 2 / 32 * 32 : width / 2;
    const uint64_t height = static_cast<uint64_t>(ctx.info.height);
    const ColumnsReconstructor columns = columnsReconstructorFor(ctx);
    const TwoRowColumnsReconstructor twoRowColumns = twoRowColumnsReconstructorFor(ctx);
    const int64_t step = twoRowColumns != nullptr ? 2 : 1;
    // lastOfLeft[r + 1]: row r's sample in column middle - 1.
    std::vector<uint16_t> lastOfLeft(static_cast<size_t>(rows) + 1);
    lastOfLeft[0] = previous[middle - 1];
    std::atomic<int64_t> leftHalvesDone{0};
    ThreadTeam::run(2, [&](size_t part) {
        // The right half's rows start a column early, with the left
        // half's last sample.
        const int32_t from = part == 0 ? 0 : middle - 1;
        const int32_t to = part == 0 ? middle : width;
        const int32_t first = part == 0 ? 0 : 1;
        const size_t count = static_cast<size_t>(to - from);
        std::vector<uint16_t> room(3 * count);
        uint16_t *above = room.data();
        uint16_t *row0 = above + count;
        uint16_t *row1 = row0 + count;
        std::memcpy(above + first, previous + from + first,
                    (count - static_cast<size_t>(first)) * sizeof *above);
        if (part == 1) above[0] = lastOfLeft[0];
        for (int64_t r = 0; r < rows; r += step) {
            const int64_t together = std::min(step, rows - r);
            const int32_t at = firstRow + static_cast<int32_t>(r);
            if (part == 0) {
                if (progress != nullptr) {
                    for (int64_t k = 0; k < together; ++k) {
                        progress->at(static_cast<uint64_t>(at + k), height);
                    }
                }
            } else {
                while (leftHalvesDone.load(std::memory_order_acquire) < r + together) {
                    std::this_thread::yield();
                }
                row0[0] = lastOfLeft[static_cast<size_t>(r) + 1];
                if (together == 2) row1[0] = lastOfLeft[static_cast<size_t>(r) + 2];
            }
            const int16_t *d0 = d + r * width + from;
            if (together == 2) {
                twoRowColumns(d0, d0 + width, first, static_cast<int32_t>(count), base, row0, row1,
                              above);
                emitFullColumnsAt(ctx, at, row0 + first, from + first, to);
                emitFullColumnsAt(ctx, at + 1, row1 + first, from + first, to);
            } else {
                columns(d0, first, static_cast<int32_t>(count), base, row0, above);
                emitFullColumnsAt(ctx, at, row0 + first, from + first, to);
            }
            if (part == 0) {
                lastOfLeft[static_cast<size_t>(r) + 1] = row0[count - 1];
                if (together == 2) lastOfLeft[static_cast<size_t>(r) + 2] = row1[count - 1];
                leftHalvesDone.store(r + together, std::memory_order_release);
            }
            // The last row taken becomes the row above.
            std::swap(above, together == 2 ? row1 : row0);
        }
        // The last row stays as the row above the next (each half its
        // own columns).
        std::memcpy(previous + from + first, above + first,
                    (count - static_cast<size_t>(first)) * sizeof *above);
    });
}

}  // namespace zirconv::lossless
