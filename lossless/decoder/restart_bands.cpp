#include "lossless/decoder/restart_bands.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/failure.h"
#include "common/thread_team.h"
#include "lossless/decoder/bit_reader.h"
#include "lossless/decoder/interval_pairs.h"
#include "lossless/decoder/markers.h"
#include "lossless/decoder/row_output.h"
#include "lossless/decoder/split_scan.h"

namespace zirconv::lossless {

namespace {

#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
constexpr int64_t kLeastSamplesForBands = 2;
#else
constexpr int64_t kLeastSamplesForBands = 1 << 18;
#endif

// The time a band's search for its restart marker takes, as a share of the
// time the decode takes through the same data (see decodeScanInRestartBands).
constexpr double kMarkerSearchCost = 0.04;

// Where the marker RSTn that starts interval `interval` lies in raw[0, size):
// the offset of its 0xFF, counting every marker from the start of the scan's
// data. -1 when a marker on the way is not the restart marker due, when a
// 0xFF is followed by another (fill bytes, which a sound scan's data does
// not have before a restart marker), or when the data ends first.
int64_t restartMarkerOffset(const uint8_t *raw, size_t size, int64_t interval) {
    int64_t seen = 0;
    size_t at = 0;
    while (at < size) {
        const void *ff = std::memchr(raw + at, 0xFF, size - at);
        if (ff == nullptr) return -1;
        const size_t marker = static_cast<size_t>(static_cast<const uint8_t *>(ff) - raw);
        if (marker + 1 >= size) return -1;
        const uint8_t code = raw[marker + 1];
        at = marker + 2;
        if (code == 0) continue;
        if (code != kMarkerRST0 + seen % 8) return -1;
        if (++seen == interval) return static_cast<int64_t>(marker);
    }
    return -1;
}

// What the headers and the scan set-up gave the decode, for a band's own
// context: all but the Huffman tables, which the bands read through the
// scan's look-ups.
void copyImageInfo(const LosslessImageInfo &from, LosslessImageInfo &to) {
    to.width = from.width;
    to.height = from.height;
    to.precision = from.precision;
    to.components = from.components;
    to.componentCount = from.componentCount;
    to.frameMarker = from.frameMarker;
    for (int i = 0; i < 4; ++i) {
        to.scanComponents[i] =
            from.scanComponents[i] == nullptr
                ? nullptr
                : to.components.data() + (from.scanComponents[i] - from.components.data());
        to.mcuOrder[i] = from.mcuOrder[i];
        to.scanFrameIndex[i] = from.scanFrameIndex[i];
    }
    to.scanComponentCount = from.scanComponentCount;
    to.PSV = from.PSV;
    to.pointTransform = from.pointTransform;
    to.restartInterval = from.restartInterval;
    to.restartRows = from.restartRows;
    to.restartRowsLeft = from.restartRowsLeft;
    to.nextRestartIndex = from.nextRestartIndex;
    to.componentDecoded = from.componentDecoded;
    to.rowsWritten = from.rowsWritten;
}

// The bit reader's input and position, saved and restored, or handed from
// the last band's context to the decode's own.
void copyInputState(const DecoderContext &from, DecoderContext &to) {
    to.input = from.input;
    to.inputPos = from.inputPos;
    to.inputEnd = from.inputEnd;
    to.inputReadable = from.inputReadable;
    to.clearEnd = from.clearEnd;
    to.memory = from.memory;
    to.readFailed = from.readFailed;
    to.inputEnded = from.inputEnded;
    to.endOfDataIsEoi = from.endOfDataIsEoi;
    to.bits = from.bits;
    to.madeUpBits = from.madeUpBits;
    to.dataStopCode = from.dataStopCode;
    to.info.rowsWritten = from.info.rowsWritten;
    to.info.restartRowsLeft = from.info.restartRowsLeft;
    to.info.nextRestartIndex = from.info.nextRestartIndex;
}

// Rows [first, end) of the scan, the first of them the first of an
// interval, as decodeScan decodes them (the calls of 1.1 stop at the first
// row the data did not cover). Progress, where asked for, runs over the
// band's own rows.
void decodeBandRows(DecoderContext &ctx, const ScanTables &tables, int32_t first, int32_t end,
                    ProgressReport *progress) {
    const RowDecoder decodeNormalRow = normalRowDecoderFor(ctx);
    LosslessImageInfo &info = ctx.info;
    // The band's intervals go two at a time where they can, and the row
    // loop below takes the rest.
    const int32_t bandFirst = first;
    decodeBandIntervalPairs(ctx, tables, progress, first / info.restartRows,
                            (int64_t{end} + info.restartRows - 1) / info.restartRows);
    first = info.rowsWritten;
    uint16_t *previous = ctx.mcuROW1.get();
    uint16_t *current = ctx.mcuROW2.get();
    for (int32_t r = first; r < end; ++r) {
        if (progress != nullptr) {
            progress->at(static_cast<uint64_t>(r - bandFirst),
                         static_cast<uint64_t>(end - bandFirst));
        }
        if (r == 0) {
            decodeLeadRow(ctx, tables, current);
        } else if (info.restartRowsLeft == 0) {
            resyncAtRestart(ctx);
            decodeLeadRow(ctx, tables, current);
        } else {
            --info.restartRowsLeft;
            decodeNormalRow(ctx, tables, current, previous);
        }
        requireRowCovered(ctx, r);
        emitRow(ctx, current);
        std::swap(previous, current);
    }
}

// A band after the first: a context of its own over the same input and
// output, at the band's restart marker.
struct Band {
    int32_t firstRow = 0;
    int32_t endRow = 0;
    int64_t interval = 0;  // the interval its first row starts
    std::unique_ptr<DecoderContext> ctx;
};

}  // namespace

bool restartBandsSuit(const DecoderContext &ctx) {
    const LosslessImageInfo &info = ctx.info;
    return ctx.target.threads > 1 && ctx.target.kind == OutputKind::FullSamples &&
           info.restartRows != 0 && info.restartRows < info.height && info.rowsWritten == 0 &&
           inputInPlace(ctx) && ctx.bits.held() == 0 &&
           int64_t{ctx.scanWidth} * info.height * info.scanComponentCount >= kLeastSamplesForBands;
}

bool decodeScanInRestartBands(DecoderContext &ctx, const ScanTables &tables,
                              ProgressReport *progress) {
    LosslessImageInfo &info = ctx.info;
    const int64_t intervals = (int64_t{info.height} + info.restartRows - 1) / info.restartRows;
    const int64_t parts =
        std::min<int64_t>(static_cast<int64_t>(threadsToUse(ctx.target.threads)), intervals);
    if (parts < 2) return false;
    const uint8_t *raw = ctx.input + ctx.inputPos;
    const size_t rawSize = static_cast<size_t>(ctx.inputEnd - ctx.inputPos);

    // Bands of whole intervals, as even in rows as intervals allow, but for
    // the search for each band's marker through the data before it, on the
    // band's thread: about 4 % of the time the decode takes through the same
    // data (0.45 ms before the second band of an 8-bit photograph of 4096 x
    // 4096, 10.7 ms of decode). A band that starts a share f of the way
    // in spends about 0.04 f of the decode finding its start, so each start
    // moves on by 0.04 f (1 - f) of the intervals; two bands then ended
    // within 0.1 to 0.35 ms of each other where they had ended 0.5 to 0.6 ms
    // apart.
    std::vector<Band> bands(static_cast<size_t>(parts - 1));
    int64_t previousInterval = 0;
    for (int64_t k = 1; k < parts; ++k) {
        Band &band = bands[static_cast<size_t>(k - 1)];
        const double even = static_cast<double>(k) / static_cast<double>(parts);
        const double share = even + kMarkerSearchCost * even * (1 - even);
        band.interval = std::max(previousInterval + 1,
                                 static_cast<int64_t>(share * static_cast<double>(intervals)));
        band.firstRow = static_cast<int32_t>(band.interval * info.restartRows);
        previousInterval = band.interval;
    }
    for (size_t k = 0; k < bands.size(); ++k) {
        bands[k].endRow = k + 1 < bands.size() ? bands[k + 1].firstRow : info.height;
    }
    const int32_t firstBandEnd = bands.front().firstRow;

    // The bands' contexts are set up here, before the first band's rows
    // change the decode's own; each band finds its marker on its thread.
    const int32_t scanStart = ctx.inputPos;
    const size_t rowSamples = static_cast<size_t>(ctx.scanWidth) * 4 + 8;
    for (Band &band : bands) {
        band.ctx = std::make_unique<DecoderContext>();
        DecoderContext &own = *band.ctx;
        copyImageInfo(info, own.info);
        own.target = ctx.target;
        own.stream = ctx.stream;
        own.layout = ctx.layout;
        own.scanWidth = ctx.scanWidth;
        own.halfWidth = ctx.halfWidth;
        copyInputState(ctx, own);
        own.info.rowsWritten = band.firstRow;
        own.info.restartRowsLeft = 0;
        // Interval k (k >= 1) starts after the k-th marker, RSTn with
        // n = (k - 1) mod 8.
        own.info.nextRestartIndex = static_cast<int16_t>((band.interval - 1) % 8);
        own.mcuROW1.reset(new uint16_t[rowSamples]());
        own.mcuROW2.reset(new uint16_t[rowSamples]());
    }
    auto saved = std::make_unique<DecoderContext>();
    copyInputState(ctx, *saved);

    std::atomic<bool> failed{false};
    ThreadTeam::run(bands.size() + 1, [&](size_t part) {
        try {
            if (part == 0) {
                decodeBandRows(ctx, tables, 0, firstBandEnd, progress);
                return;
            }
            Band &band = bands[part - 1];
            const int64_t marker = restartMarkerOffset(raw, rawSize, band.interval);
            if (marker < 0 || failed.load(std::memory_order_relaxed)) {
                failed.store(true, std::memory_order_relaxed);
                return;
            }
            DecoderContext &own = *band.ctx;
            own.inputPos = scanStart + static_cast<int32_t>(marker);
            own.clearEnd = own.inputPos;
            decodeBandRows(own, tables, band.firstRow, band.endRow, nullptr);
        } catch (const Failure &) {
            failed.store(true, std::memory_order_relaxed);
        } catch (const std::bad_alloc &) {
            failed.store(true, std::memory_order_relaxed);
        }
    });
    if (failed.load() || ctx.info.rowsWritten != firstBandEnd) {
        // The one-thread decode from the start: the same rows again, and
        // whatever failure there is, as it always comes.
        copyInputState(*saved, ctx);
        return false;
    }
    copyInputState(*bands.back().ctx, ctx);
    return true;
}

}  // namespace zirconv::lossless
