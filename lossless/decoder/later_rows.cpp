#include "lossless/decoder/later_rows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "common/thread_team.h"
#include "lossless/decoder/row_output.h"
#include "lossless/decoder/rows_from_differences.h"
#include "lossless/decoder/running_sum.h"
#include "lossless/decoder/scan_setup.h"

namespace zirconv::lossless {

namespace {

// The columns a thread takes of its rows before it looks again at how far
// the rows above have gone.
constexpr int32_t kWaveColumns = 256;

}  // namespace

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

// Rows one after the other, each taken by whichever thread is free, which
// goes along it a block of columns at a time as far as the row above has
// gone: a sample takes the row above at its own column and the one before,
// and its own row's sample before it. Each thread reads its rows'
// differences and writes their samples whole, a row after the other, as one
// thread does. A thread waits only for the row above, which a thread at
// work has taken before, so a thread that never starts leaves its rows to
// the other. With predictors 6 and 7 two rows at a time, side by side, as
// one thread rebuilds them (rows of one component). A row of groups of
// several components goes a whole number of groups a block. Where the output
// holds rows as they lie, each block is stored as it is done; else each row
// once it is whole, and its slot is taken again only once it is stored.
void rowsInWaves(const DecoderContext &ctx, const LaterRows &band) {
    const uint64_t height = static_cast<uint64_t>(ctx.info.height);
    const ColumnsReconstructor columns = columnsReconstructorFor(ctx);
    const TwoRowColumnsReconstructor twoRowColumns = twoRowColumnsReconstructorFor(ctx);
    const int32_t group = groupSamplesOf(ctx);
    const int32_t block = std::max(group, kWaveColumns / group * group);
    const bool byBlocks = fullRowsLieAsScanRows(ctx);
    // A step's rows stored whole.
    const int32_t stored = band.width + 1;
    const int64_t step = twoRowColumns != nullptr ? 2 : 1;
    const int64_t steps = (band.rows + step - 1) / step;
    // The columns of each step's rows done so far, each count in a cache
    // line of its own: a thread stores its own after every block, and the
    // thread on the row below reads it, which should not take the line
    // holding that one's own count away from it each time.
    struct alignas(64) Done {
        std::atomic<int32_t> columns{0};
    };
    std::unique_ptr<Done[]> doneCounts(new Done[steps]);
    const auto done = [&](int64_t k) -> std::atomic<int32_t> & { return doneCounts[k].columns; };
    std::atomic<int64_t> nextStep{0};
    // The rows of four steps in turn: a step's rows are read by the next
    // step only, which has ended by the time a thread takes the step four
    // on (a thread takes a step once it has ended its own, and that one's
    // rows needed all of the step before it). Rows lie 80 bytes off a
    // multiple of 4 KiB apart: at a multiple, each load of the row above
    // would wait for the stores to the rows below.
    const size_t apart = (static_cast<size_t>(band.width) + 2047) / 2048 * 2048 + 40;
    constexpr int64_t kSlots = 4;
    std::vector<uint16_t> slots(static_cast<size_t>(kSlots * step) * apart);
    const auto rowOf = [&](int64_t k, int64_t j) {
        return slots.data() + static_cast<size_t>((k % kSlots) * step + j) * apart;
    };
    ThreadTeam::run(2, [&](size_t part) {
        int64_t reported = 0;  // rows the caller's thread has reported
        for (;;) {
            const int64_t k = nextStep.fetch_add(1, std::memory_order_relaxed);
            if (k >= steps) break;
            const int64_t r = k * step;
            const int64_t together = std::min(step, band.rows - r);
            // The caller's thread reports every row up to its own.
            if (part == 0 && band.progress != nullptr) {
                for (; reported < r + together; ++reported) {
                    band.progress->at(static_cast<uint64_t>(band.firstRow + reported), height);
                }
            }
            uint16_t *row0 = rowOf(k, 0);
            uint16_t *row1 = together == 2 ? rowOf(k, 1) : nullptr;
            const uint16_t *above = k == 0 ? band.previous : rowOf(k - 1, step - 1);
            const int16_t *d0 = band.differences + r * band.width;
            const int32_t at = band.firstRow + static_cast<int32_t>(r);
            if (!byBlocks && k >= kSlots) {
                while (done(k - kSlots).load(std::memory_order_acquire) != stored) {
                    std::this_thread::yield();
                }
            }
            // How far the row above is known to have gone: looked at again
            // only when this row needs more of it.
            int32_t aboveDone = k > 0 ? 0 : band.width;
            for (int32_t from = 0; from < band.width; from += block) {
                const int32_t to = std::min(band.width, from + block);
                while (aboveDone < to) {
                    aboveDone = done(k - 1).load(std::memory_order_acquire);
                    if (aboveDone < to) std::this_thread::yield();
                }
                if (together == 2) {
                    twoRowColumns(d0, d0 + band.width, from, to, band.base, row0, row1, above);
                    emitFullColumnsAt(ctx, at, row0 + from, from, to);
                    emitFullColumnsAt(ctx, at + 1, row1 + from, from, to);
                } else {
                    columns(d0, from, to, band.base, row0, above);
                    if (byBlocks) emitFullColumnsAt(ctx, at, row0 + from, from, to);
                }
                done(k).store(to, std::memory_order_release);
            }
            if (!byBlocks) {
                emitFullRowAt(ctx, at, row0);
                done(k).store(stored, std::memory_order_release);
            }
        }
        if (part == 0 && band.progress != nullptr) {
            for (; reported < band.rows; ++reported) {
                band.progress->at(static_cast<uint64_t>(band.firstRow + reported), height);
            }
        }
    });
    // The last row stays as the row above the next.
    std::memcpy(band.previous, rowOf(steps - 1, (band.rows - 1) % step),
                static_cast<size_t>(band.width) * sizeof *band.previous);
}

}  // namespace zirconv::lossless
