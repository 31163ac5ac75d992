// What has to be settled between the scan header and the first row: the
// sampling factors and row layout, the row buffers, the Huffman tables of the
// scan's components and the restart countdown.
//
// Sampling factors decide how many samples of each component a row holds.
// In a frame of one component they do not matter: its scans are never
// interleaved and every MCU is one sample. In a frame of several components
// the decoder places two shapes: every component 1x1, or the first component
// 2x1 and the others 1x1 (4:2:2). Anything else would be read in the wrong
// order, so it is refused rather than decoded into wrong pixels.
//
// A 4:2:2 frame may come in one scan (pairs of the first component with one
// sample of each other) or spread over several: a scan of the first
// component alone is a row of the image's width; a scan of the 1x1
// components, alone or interleaved, is a row of ceil(width / 2) samples or
// columns. The legacy import converts 4:2:2 colour from whole rows of all
// three components, so it takes such a frame only in one scan, and the
// half-width scans only the full-precision decode.
#include "lossless/decoder/scan_setup.h"

#include <new>

#include "lossless/decoder/error_hook.h"
#include "lossless/decoder/huffman_tables.h"

namespace zirconv::lossless {

namespace {

[[noreturn]] void unknownSampling() {
    fail(ZIRCONV_UNSUPPORTED, "Error: Unknown Sampling factor(s)\n");
}

int largestHorizontalSampling(const LosslessImageInfo &info) {
    int largest = 0;
    for (const LosslessComponent &component : info.components) {
        if (component.horizontalSampling > largest) largest = component.horizontalSampling;
    }
    return largest;
}

void checkFrameSampling(const LosslessImageInfo &info) {
    if (info.componentCount == 1) {
        const LosslessComponent &only = info.components[0];
        bool known = only.horizontalSampling >= 1 && only.horizontalSampling <= 4 &&
                     only.verticalSampling >= 1 && only.verticalSampling <= 4;
        if (!known) unknownSampling();
        return;
    }
    for (const LosslessComponent &component : info.components) {
        bool horizontalKnown =
            component.horizontalSampling == 1 || component.horizontalSampling == 2;
        if (!horizontalKnown || component.verticalSampling != 1) unknownSampling();
    }
}

// The layout of this scan's rows, or a refusal when its components would not
// cover whole rows of the image in one of the shapes above.
RowLayout layoutOfScan(const LosslessImageInfo &info, bool halfWidthAllowed, bool &halfWidth) {
    const int count = info.scanComponentCount;
    halfWidth = false;
    if (info.componentCount == 1) return RowLayout::Single;
    const int largest = largestHorizontalSampling(info);
    if (count == 1) {
        // A non-interleaved scan holds the component at its own resolution.
        if (info.scanComponents[0]->horizontalSampling != largest) {
            if (!halfWidthAllowed) unknownSampling();
            halfWidth = true;
        }
        return RowLayout::Single;
    }
    bool othersOne = true;
    for (int i = 1; i < count; ++i)
        othersOne = othersOne && info.scanComponents[i]->horizontalSampling == 1;
    if (!othersOne) unknownSampling();
    const int first = info.scanComponents[0]->horizontalSampling;
    if (first == 1) {
        if (largest != 1) {
            if (!halfWidthAllowed) unknownSampling();
            halfWidth = true;
        }
        return RowLayout::Interleaved;
    }
    // 4:2:2: the wide component leads the scan and is the frame's first.
    if (info.scanFrameIndex[0] != 0) unknownSampling();
    return RowLayout::TwoSample;
}

std::unique_ptr<uint16_t[]> allocateRow(int32_t samples, const char *failure) {
    std::unique_ptr<uint16_t[]> row(new (std::nothrow) uint16_t[static_cast<size_t>(samples)]());
    if (!row) fail(ZIRCONV_OUT_OF_MEMORY, "%s", failure);
    return row;
}

int32_t mcusPerRowOf(const DecoderContext &ctx) {
    // A row holds one MCU per column, except in a two-sample scan, where an
    // MCU covers two columns.
    return ctx.layout == RowLayout::TwoSample ? (ctx.scanWidth + 1) / 2 : ctx.scanWidth;
}

}  // namespace

void setUpRows(DecoderContext &ctx) {
    LosslessImageInfo &info = ctx.info;
    checkFrameSampling(info);
    int count = info.scanComponentCount;
    if (count > 4) errorHook("Too many components for interleaved scan");
    for (int i = 0; i < count; ++i) info.mcuOrder[i] = static_cast<int16_t>(i);
    ctx.layout = layoutOfScan(info, ctx.target.kind != OutputKind::LegacyBytes, ctx.halfWidth);
    ctx.scanWidth = ctx.halfWidth ? (info.width + 1) / 2 : info.width;

    ctx.mcuROW1 = allocateRow(rowSamplesOf(ctx), "Not enough memory for mcuROW1\n");
    ctx.mcuROW2 = allocateRow(rowSamplesOf(ctx), "Not enough memory for mcuROW2\n");
}

int32_t groupSamplesOf(const DecoderContext &ctx) {
    switch (ctx.layout) {
        case RowLayout::Single:
            return 1;
        case RowLayout::TwoSample:
            return ctx.info.scanComponentCount + 1;
        case RowLayout::Interleaved:
            break;
    }
    return ctx.info.scanComponentCount;
}

int32_t rowSamplesOf(const DecoderContext &ctx) {
    // An odd width still has a whole last pair; its second sample is decoded
    // and never shown.
    const int32_t groups = mcusPerRowOf(ctx);
    return groups * groupSamplesOf(ctx);
}

void prepareScan(DecoderContext &ctx) {
    LosslessImageInfo &info = ctx.info;
    // Predictors 1 to 7 are defined (0, no prediction, is decoded as it
    // always was). The legacy import fails at the first sample that would
    // need an undefined one, which a scan of one row or one column never
    // reaches; the calls of 1.1 refuse it from the header.
    if (info.PSV > 7 && ctx.target.kind != OutputKind::LegacyBytes) {
        fail(ZIRCONV_CORRUPT_DATA, "Warning: Undefined PSV\n");
    }
    for (int j = 0; j < info.scanComponentCount; ++j) {
        int t = info.scanComponents[j]->tableId;
        if (t > 3 || !info.huffmanTables[t]) errorHook("Error: Use of undefined Huffman table\n");
        buildDecodingTables(*info.huffmanTables[t]);
    }
    info.nextRestartIndex = 0;
    // Restarts are handled at row boundaries, so an interval must be whole
    // rows; one at least as long as the image never restarts at all.
    const int64_t mcusPerRow = mcusPerRowOf(ctx);
    const int64_t interval = info.restartInterval;
    if (interval % mcusPerRow != 0 && interval < mcusPerRow * info.height) {
        errorHook("Error: Restart interval is not a whole number of rows\n");
    }
    info.restartRows = static_cast<int32_t>(interval / mcusPerRow);
    info.restartRowsLeft = info.restartRows;
}

}  // namespace zirconv::lossless
